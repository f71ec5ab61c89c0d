// Per-user protection on Linux: a random key kept in the desktop's Secret Service
// (a 0600 key file when none answers) seals the bytes with libsodium's secretbox.
#include "storage/user_data_protection.h"
#include "storage/data_folders.h"
#include "storage/file_replace.h"
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <mutex>
#include <vector>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace {

constexpr unsigned char kFormatVersion = 1;
using Key = std::vector<unsigned char>;

const SecretSchema* KeySchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.korvel.Scanner.PreferencesKey";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

bool DecodeKey(const char* text, Key& key)
{
    key.assign(crypto_secretbox_KEYBYTES, 0);
    size_t len = 0;
    return sodium_base642bin(key.data(), key.size(), text, strlen(text), nullptr, &len, nullptr,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           len == key.size();
}

/// The keyring's key once it has worked, so later saves need not ask it again.
/// A key file's key is not kept: the file is at hand anyway.
std::mutex cacheLock;
Key cachedKey;

bool CachedKey(Key& key)
{
    std::lock_guard<std::mutex> hold(cacheLock);
    key = cachedKey;
    return !key.empty();
}

void RememberKey(const Key& key)
{
    std::lock_guard<std::mutex> hold(cacheLock);
    cachedKey = key;
}

std::string TakeError(GError*& error)
{
    std::string text = error ? error->message : "";
    g_clear_error(&error);
    return text;
}

/// What the keyring holds for us, asked without a prompt unless unlock is set.
struct KeyringAnswer
{
    bool answered = false;  // false: no Secret Service on this session
    bool locked = false;    // a collection stays locked, so a key may hide in it
    std::vector<Key> keys;
    SecretService* service = nullptr;  // owned; null when not answered
    std::string error;

    ~KeyringAnswer()
    {
        if (service)
            g_object_unref(service);
    }
};

GHashTable* KeyAttributes()
{
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("purpose"), const_cast<char*>("preferences"));
    return attributes;
}

bool AnyCollectionLocked(SecretService* service, bool unlock, std::string& error)
{
    GList* locked = nullptr;
    GList* collections = secret_service_get_collections(service);
    for (GList* c = collections; c; c = c->next)
        if (secret_collection_get_locked(SECRET_COLLECTION(c->data)))
            locked = g_list_prepend(locked, c->data);
    bool still = locked != nullptr;
    if (locked && unlock) {
        GError* failure = nullptr;
        // the desktop asks for the keyring's password here; a dismissed prompt unlocks nothing
        const gint opened = secret_service_unlock_sync(service, locked, nullptr, nullptr, &failure);
        error = TakeError(failure);
        still = opened < static_cast<gint>(g_list_length(locked));
    }
    g_list_free(locked);
    g_list_free_full(collections, g_object_unref);
    return still;
}

void AskKeyring(bool unlock, KeyringAnswer& answer)
{
    GError* error = nullptr;
    answer.service = secret_service_get_sync(
        static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS), nullptr,
        &error);
    if (!answer.service) {
        answer.error = TakeError(error);
        return;
    }
    answer.answered = true;
    answer.locked = AnyCollectionLocked(answer.service, unlock, answer.error);

    GHashTable* attributes = KeyAttributes();
    GList* items = secret_service_search_sync(
        answer.service, KeySchema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
    g_hash_table_unref(attributes);
    if (error)
        answer.error = TakeError(error);
    for (GList* i = items; i; i = i->next) {
        SecretItem* item = SECRET_ITEM(i->data);
        SecretValue* value = secret_item_get_secret(item);
        Key key;
        if (value && DecodeKey(secret_value_get_text(value), key))
            answer.keys.push_back(key);
        else if (secret_item_get_locked(item))
            answer.locked = true;
        if (value)
            secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
}

/// Whether a new item can go into the default collection without any prompt.
bool DefaultCollectionOpen(SecretService* service)
{
    GError* error = nullptr;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_clear_error(&error);
    const bool open = collection && !secret_collection_get_locked(collection);
    if (collection)
        g_object_unref(collection);
    return open;
}

bool StoreNewKey(SecretService* service, Key& key, std::string& detail)
{
    key.assign(crypto_secretbox_KEYBYTES, 0);
    randombytes_buf(key.data(), key.size());
    std::vector<char> text(sodium_base64_ENCODED_LEN(key.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(), key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
    SecretValue* value = secret_value_new(text.data(), -1, "text/plain");
    sodium_memzero(text.data(), text.size());
    GHashTable* attributes = KeyAttributes();
    GError* error = nullptr;
    // with no keyring yet the desktop asks for a new one here; a dismissed prompt stores nothing
    const gboolean stored = secret_service_store_sync(service, KeySchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                      "Korvel scanner preferences key", value, nullptr, &error);
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    detail = TakeError(error);
    return stored;
}

wxString KeyFilePath()
{
    return wxFileName(GetUserDataFolder(), "key").GetFullPath();
}

/// The key file's key; with create, a missing or unusable file gets a new key.
/// why receives the cause when none could be had.
bool KeyFileKey(bool create, Key& key, std::string* why = nullptr)
{
    // one writer at a time within the program; one program per user
    static std::mutex fileLock;
    std::lock_guard<std::mutex> hold(fileLock);
    const wxString path = KeyFilePath();
    key.assign(crypto_secretbox_KEYBYTES, 0);
    const int fd = open(path.fn_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat st;
        const bool whole = fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(key.size()) &&
                           read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
        close(fd);
        if (whole)
            return true;
        if (!create)
            return false;
        // a key of the wrong length opens nothing: a write cut short, never a key in use
        wxLogMessage("The key file '%s' does not hold a whole key (%lld bytes); it is replaced by a new one.", path,
                     static_cast<long long>(st.st_size));
    } else if (!create) {
        return false;
    }
    wxString folderWhy;
    if (!EnsurePrivateFolder(GetUserDataFolder(), &folderWhy)) {
        if (why)
            *why = folderWhy.utf8_string();
        return false;
    }
    static bool told = false;
    if (!told) {
        told = true;
        wxLogWarning(_("No desktop keyring (Secret Service) answered: the saved password is protected only by "
                       "the permissions of '%s'."), path);
    }
    randombytes_buf(key.data(), key.size());
    // whole or not at all: written beside it and renamed into place
    int error = 0;
    const std::string bytes(key.begin(), key.end());
    const bool ok = ReplaceFileContents(bytes, std::string(path.fn_str()), S_IRUSR | S_IWUSR, error) ==
                    ReplaceStep::Done;
    if (!ok && why)
        *why = "'" + path.utf8_string() + "': " + strerror(error);
    return ok;
}

/// Seals clear with key into our protected form.
void Seal(const Key& key, const std::string& clear, std::string& blob)
{
    blob.assign(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(), '\0');
    blob[0] = static_cast<char>(kFormatVersion);
    auto* nonce = reinterpret_cast<unsigned char*>(&blob[1]);
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(&blob[1 + crypto_secretbox_NONCEBYTES]),
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce, key.data());
}

bool Open(const Key& key, const std::string& blob, std::string& clear)
{
    const size_t header = 1 + crypto_secretbox_NONCEBYTES;
    if (blob.size() < header + crypto_secretbox_MACBYTES || static_cast<unsigned char>(blob[0]) != kFormatVersion)
        return false;
    std::string out(blob.size() - header - crypto_secretbox_MACBYTES, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.data() + 1);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(&out[0]),
                                   reinterpret_cast<const unsigned char*>(blob.data() + header),
                                   blob.size() - header, nonce, key.data()) != 0)
        return false;
    clear.swap(out);
    return true;
}

}  // namespace

bool LooksProtected(const std::string& blob)
{
    return blob.size() >= 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES &&
           static_cast<unsigned char>(blob[0]) == kFormatVersion;
}

ProtectResult ProtectForUser(const std::string& clear, std::string& blob, KeyringPrompt prompt, std::string* detail)
{
    if (sodium_init() < 0)
        return ProtectResult::Failed;
    Key key;
    if (!CachedKey(key)) {
        std::string why;
        KeyringAnswer keyring;
        AskKeyring(prompt == KeyringPrompt::Allowed, keyring);
        if (!keyring.answered) {
            // no keyring on this session at all: the key file, and the log says so
            if (!KeyFileKey(true, key, detail))
                return ProtectResult::NoKeyFile;
        } else if (!keyring.keys.empty()) {
            key = keyring.keys.front();
        } else if (keyring.locked) {
            if (detail)
                *detail = keyring.error;
            return prompt == KeyringPrompt::Never ? ProtectResult::NeedsPrompt : ProtectResult::Cancelled;
        } else if (prompt == KeyringPrompt::Never && !DefaultCollectionOpen(keyring.service)) {
            return ProtectResult::NeedsPrompt;
        } else if (!StoreNewKey(keyring.service, key, why)) {
            // never the key file instead: the user chose not to give a keyring
            if (detail)
                *detail = why;
            return ProtectResult::Cancelled;
        }
        if (keyring.answered)
            RememberKey(key);
    }

    Seal(key, clear, blob);
    sodium_memzero(key.data(), key.size());
    return ProtectResult::Protected;
}

bool ProtectWithKeyAtHand(const std::string& clear, std::string& blob)
{
    Key key;
    if (sodium_init() < 0 || !(CachedKey(key) || KeyFileKey(false, key)))
        return false;
    Seal(key, clear, blob);
    sodium_memzero(key.data(), key.size());
    return true;
}

UnprotectResult UnprotectForUserExplained(const std::string& blob, std::string& clear, bool keyring)
{
    if (!LooksProtected(blob))
        return UnprotectResult::NotProtected;
    if (sodium_init() < 0)
        return UnprotectResult::KeyUnavailable;
    // The key may sit in either place: the keyring may have come or gone since the save.
    // The file is asked first: it needs no round trip to another process.
    Key key;
    if (CachedKey(key) && Open(key, blob, clear))
        return UnprotectResult::Unprotected;
    if (KeyFileKey(false, key) && Open(key, blob, clear))
        return UnprotectResult::Unprotected;
    if (!keyring)
        return UnprotectResult::KeyUnavailable;
    KeyringAnswer answer;
    AskKeyring(false, answer);
    for (const Key& candidate : answer.keys)
        if (Open(candidate, blob, clear)) {
            RememberKey(candidate);
            return UnprotectResult::Unprotected;
        }
    if (!answer.answered)
        return UnprotectResult::KeyUnavailable;
    if (answer.keys.empty() && answer.locked)
        return UnprotectResult::KeyringLocked;
    return UnprotectResult::KeyDiffers;
}
