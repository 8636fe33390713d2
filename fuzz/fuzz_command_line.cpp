// The command-line splitter against the splitting rules written as a table: a state machine over
// character classes, independent of the splitter's own loop. Then the other way round: words
// quoted by the rules split back into the same words.

#include "fuzz/fuzz_support.h"

#include "platform/process.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

enum Class { kBlank, kQuote, kBackslash, kOther, kClassCount };
enum State { kBetween, kInWord, kInQuotes, kStateCount };

// What a character does in a state: backslashes are counted and settled when the next character
// comes (see Settle), so the table only sees the character after them.
enum Action {
    kSkip,         // blank between words
    kStart,        // a word starts with this character
    kStartQuoted,  // a word starts with an opening quote
    kAppend,       // the character belongs to the word
    kOpen,         // a quote opens
    kClose,        // a quote closes, or a doubled quote gives one literal quote
    kEnd,          // a blank ends the word
};

constexpr Action kTable[kStateCount][kClassCount] = {
    /* between   */ {kSkip, kStartQuoted, kStart, kStart},
    /* in word   */ {kEnd, kOpen, kAppend, kAppend},
    /* in quotes */ {kAppend, kClose, kAppend, kAppend},
};

Class ClassOf(char c) {
    switch (c) {
        case ' ':
        case '\t':
            return kBlank;
        case '"':
            return kQuote;
        case '\\':
            return kBackslash;
        default:
            return kOther;
    }
}

std::vector<std::string> SplitByTable(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    State state = kBetween;
    std::size_t at = 0;
    while (at < line.size()) {
        // A run of backslashes: literal unless a quote follows it.
        std::size_t backslashes = 0;
        while (at + backslashes < line.size() && line[at + backslashes] == '\\') {
            ++backslashes;
        }
        if (backslashes > 0) {
            const bool quoteFollows =
                at + backslashes < line.size() && line[at + backslashes] == '"';
            if (state == kBetween) {
                state = kInWord;
            }
            if (!quoteFollows) {
                word.append(backslashes, '\\');
                at += backslashes;
                continue;
            }
            word.append(backslashes / 2, '\\');
            at += backslashes;
            if (backslashes % 2 == 1) {
                word += '"';
                ++at;
                continue;
            }
        }
        const char c = line[at];
        switch (kTable[state][ClassOf(c)]) {
            case kSkip:
                break;
            case kStart:
                word += c;
                state = kInWord;
                break;
            case kStartQuoted:
            case kOpen:
                state = kInQuotes;
                break;
            case kAppend:
                word += c;
                break;
            case kClose:
                if (at + 1 < line.size() && line[at + 1] == '"') {
                    word += '"';
                    ++at;
                } else {
                    state = kInWord;
                }
                break;
            case kEnd:
                words.push_back(word);
                word.clear();
                state = kBetween;
                break;
        }
        ++at;
    }
    if (state != kBetween) {
        words.push_back(word);
    }
    return words;
}

// Quotes a word so that the rules give it back: backslashes doubled before a quote or the end.
std::string Quote(std::string_view word) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string Show(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        out += "[" + word + "]";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> words = platform::SplitCommandLine(line);
    const std::vector<std::string> expected = SplitByTable(line);
    FUZZ_CHECK(words == expected,
               std::string(line) + "\nsplit:  " + Show(words) + "\nrules:  " + Show(expected));
    std::string joined;
    for (const std::string& word : words) {
        joined += Quote(word) + " ";
    }
    FUZZ_CHECK(platform::SplitCommandLine(joined) == words, joined);
    return 0;
}
