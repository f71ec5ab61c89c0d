#pragma once
// Each reader of outside input, fed raw bytes. Shared by the libFuzzer targets
// and by the test that replays the saved corpus, so a crash found once stays a test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// One reader: feed returns false when an invariant of the reader broke
/// (a crash inside the reader is caught by the sanitizers instead).
struct ReaderFeed
{
    const char* name;  // also the corpus folder's name
    bool (*feed)(const uint8_t* data, size_t size);
};

const std::vector<ReaderFeed>& ReaderFeeds();

/// The feed of that name; null when there is none.
const ReaderFeed* FindReaderFeed(const std::string& name);

/// Points the user data folder at a private scratch folder removed at exit.
/// Needs wx initialised.
void UseScratchUserData();
