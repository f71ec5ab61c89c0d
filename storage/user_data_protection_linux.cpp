// Per-user protection on Linux: a random key kept in the desktop's Secret Service
// (a 0600 key file when none answers) seals the bytes with libsodium's secretbox.
#include "storage/user_data_protection.h"
#include "storage/data_folders.h"
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wx/filename.h>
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

enum class Lookup { Found, Missing, NoService };

Lookup SecretServiceKey(bool create, Key& key)
{
    GError* error = nullptr;
    gchar* stored = secret_password_lookup_sync(KeySchema(), nullptr, &error, "purpose", "preferences", nullptr);
    if (error) {
        wxLogDebug("Secret Service lookup failed: %s", error->message);
        g_error_free(error);
        return Lookup::NoService;
    }
    if (stored) {
        const bool ok = DecodeKey(stored, key);
        secret_password_free(stored);
        return ok ? Lookup::Found : Lookup::Missing;
    }
    if (!create)
        return Lookup::Missing;

    key.assign(crypto_secretbox_KEYBYTES, 0);
    randombytes_buf(key.data(), key.size());
    std::vector<char> text(sodium_base64_ENCODED_LEN(key.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(), key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
    secret_password_store_sync(KeySchema(), SECRET_COLLECTION_DEFAULT, "Korvel scanner preferences key",
                               text.data(), nullptr, &error, "purpose", "preferences", nullptr);
    sodium_memzero(text.data(), text.size());
    if (error) {
        wxLogDebug("Secret Service store failed: %s", error->message);
        g_error_free(error);
        return Lookup::NoService;
    }
    return Lookup::Found;
}

wxString KeyFilePath()
{
    return wxFileName(GetUserDataFolder(), "key").GetFullPath();
}

bool KeyFileKey(bool create, Key& key)
{
    const wxString path = KeyFilePath();
    key.assign(crypto_secretbox_KEYBYTES, 0);
    int fd = open(path.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const bool ok = read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
        close(fd);
        return ok;
    }
    if (!create || !EnsurePrivateFolder(GetUserDataFolder()))
        return false;

    static bool told = false;
    if (!told) {
        told = true;
        wxLogWarning("No desktop keyring (Secret Service) answered: the saved password is protected only by "
                     "the permissions of '%s'.", path);
    }
    randombytes_buf(key.data(), key.size());
    fd = open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const bool ok = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
    close(fd);
    if (!ok)
        unlink(path.fn_str());
    return ok;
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

bool ProtectForUser(const std::string& clear, std::string& blob)
{
    if (sodium_init() < 0)
        return false;
    Key key;
    if (SecretServiceKey(true, key) != Lookup::Found && !KeyFileKey(true, key))
        return false;

    blob.assign(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(), '\0');
    blob[0] = static_cast<char>(kFormatVersion);
    auto* nonce = reinterpret_cast<unsigned char*>(&blob[1]);
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(&blob[1 + crypto_secretbox_NONCEBYTES]),
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    return true;
}

bool UnprotectForUser(const std::string& blob, std::string& clear)
{
    if (sodium_init() < 0)
        return false;
    // The key may sit in either place: the keyring may have come or gone since the save.
    Key key;
    if (SecretServiceKey(false, key) == Lookup::Found && Open(key, blob, clear))
        return true;
    return KeyFileKey(false, key) && Open(key, blob, clear);
}
