/*
 * Gives tests a private folder tree under /tmp and the file helpers to go with it. The tree is
 * created by the first call that asks for a folder; later folders are made inside it, and the
 * whole tree is deleted at normal exit unless KORVEL_KEEP_TEST_FILES is set. IsolateUserData works
 * by changing the environment, so it must run before the code under test looks up its data folder.
 */
#include "tests/support/test_env.h"
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace {
wxString RootFolder()
{
    static wxString root;
    if (root.empty()) {
        char tmpl[] = "/tmp/korvel-test-XXXXXX";
        root = wxString::FromUTF8(mkdtemp(tmpl));
        // The destructor runs at normal exit only: a child that leaves through _exit, as in
        // RunAsNobody, does not delete its parent's files.
        static struct Cleanup {
            wxString path;
            ~Cleanup() { if (!getenv("KORVEL_KEEP_TEST_FILES")) wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE); }
        } cleanup{root};
    }
    return root;
}
}

wxString MakeTempFolder(const std::string& tag)
{
    static int counter = 0;
    // The shared counter keeps folders apart when a tag repeats, as in log-1 and log-2.
    wxString path = RootFolder() + "/" + wxString::FromUTF8(tag.c_str()) + wxString::Format("-%d", ++counter);
    wxFileName::Mkdir(path, 0700, wxPATH_MKDIR_FULL);
    return path;
}

std::string ReadFileBytes(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const wxString& path, const std::string& bytes)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    std::ofstream out(path.fn_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

wxString IsolateUserData()
{
    wxString folder = MakeTempFolder("xdg-data");
    wxSetEnv("XDG_DATA_HOME", folder);
    return folder;
}

void WriteSparseFile(const wxString& path, const std::string& prefix, uint64_t size)
{
    WriteFileBytes(path, prefix);
    if (truncate(path.fn_str(), static_cast<off_t>(size)) != 0)
        std::abort();
}

uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    std::abort();  // no I/O accounting: the tests that need it cannot judge anything
}
