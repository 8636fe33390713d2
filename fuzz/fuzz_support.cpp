/*
 * Serves the fuzz targets with a private scratch folder, whole-file writes, UTF-8 and one-line
 * text checks, an aborting failure report and a loopback server. ScratchDir makes its folder on
 * the first call and returns the same string on every later call. Both text checks run on
 * ForEachCodePoint, which hands each decoded code point to a callback and gives up at the first
 * malformed byte. Every ScriptedPeer of a run shares the one socket that Listener opens for the
 * first peer. Each peer's server thread is the only writer of received until Finish joins it.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fuzz {

const std::string& ScratchDir() {
    // A function-local static, so the lambda runs once per process even when several threads call
    // ScratchDir.
    static const std::string dir = [] {
        // An unset or empty TMPDIR falls back to /tmp.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kv-fuzz-XXXXXX";
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the buffer is passed and
        // pattern then names the folder it made.
        if (mkdtemp(pattern.data()) == nullptr) {
            Fail("mkdtemp");
        }
        return pattern + "/";
    }();
    return dir;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
    // trunc makes a shorter input fully replace a longer one from the previous run, and binary
    // keeps the bytes unchanged.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // close flushes, so a failure during the flush also sets the state tested next.
    out.close();
    if (!out) {
        Fail("cannot write", path);
    }
}

namespace {

// Calls onCode with every code point of text; false at the first byte that is not well-formed
// UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
template <class OnCode>
bool ForEachCodePoint(std::string_view text, OnCode onCode) {
    // at always points at the lead byte of the next sequence; it moves only past sequences that
    // decoded in full.
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        std::size_t length;
        std::uint32_t code;
        if (lead < 0x80) {
            onCode(lead);
            ++at;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (at + length > text.size()) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            // Every continuation byte must have the form 10xxxxxx.
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Example: E2 82 AC starts with code 0x2, becomes 0x82 after 82, then 0x20AC after AC.
            code = (code << 6) | (next & 0x3F);
        }
        // Catches overlong three- and four-byte forms, F4 leads that go past U+10FFFF, and the
        // surrogates that ED A0 to ED BF would encode.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        onCode(code);
        at += length;
    }
    return true;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    // The callback does nothing, so only the decoder's verdict counts.
    return ForEachCodePoint(text, [](std::uint32_t) {});
}

bool IsOneLineText(std::string_view text) {
    bool oneLine = true;
    const bool valid = ForEachCodePoint(text, [&](std::uint32_t code) {
        // Below 0x20 includes tab, newline and carriage return, so none of them passes.
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        const bool separator = code == 0x2028 || code == 0x2029;
        const bool bidirectional =
            (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        oneLine = oneLine && !control && !separator && !bidirectional;
    });
    // Malformed text fails even when every code point decoded before the bad byte was acceptable.
    return valid && oneLine;
}

void Fail(const char* what, std::string_view detail) {
    // The precision bounds the detail by its size, so it need not end at a NUL, though a NUL byte
    // inside it ends what is printed.
    std::fprintf(stderr, "fuzz check failed: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

}  // namespace fuzz

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace fuzz {
namespace {

// One listening socket for the whole run.
int Listener(int* port) {
    // Both statics live for the whole process, so every later call returns the same socket and
    // port.
    static int listener = -1;
    static int listenerPort = 0;
    if (listener < 0) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed port lets the system choose one, and getsockname then reads back which one it
        // chose.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Any failing step aborts the run, so a returned listener is always bound and listening.
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 16) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            Fail("cannot listen on loopback");
        }
        listenerPort = ntohs(address.sin_port);
    }
    *port = listenerPort;
    return listener;
}

}  // namespace

// Shared by the owner and the server thread through a raw pointer, and deleted only after the
// thread is joined.
struct ScriptedPeer::State {
    std::string reply;
    int listener = -1;
    int port = 0;
    // Atomic because Finish writes it on the owner's thread while the server loop reads it.
    std::atomic<bool> stop{false};
    std::thread server;
    std::string received;  // the server thread's until it is joined
};

ScriptedPeer::ScriptedPeer(std::string reply) : m_state(new State) {
    m_state->reply = std::move(reply);
    m_state->listener = Listener(&m_state->port);
    State* state = m_state;
    // The thread captures the State pointer, not this, and the destructor joins it before deleting
    // that State.
    m_state->server = std::thread([state] {
        while (!state->stop) {
            pollfd waiting{state->listener, POLLIN, 0};
            // The 10 ms timeout makes the loop recheck stop, so an idle server ends shortly after
            // Finish.
            if (poll(&waiting, 1, 10) <= 0) {
                continue;
            }
            const int peer = accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) {
                continue;
            }
            std::size_t sent = 0;
            // send may take only part of the reply, so the loop continues from where it stopped;
            // MSG_NOSIGNAL turns a closed client into an error instead of a SIGPIPE.
            while (sent < state->reply.size()) {
                const ssize_t wrote = send(peer, state->reply.data() + sent,
                                           state->reply.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(wrote);
            }
            // Closing only the sending side tells the client the reply is over while it can still
            // send.
            shutdown(peer, SHUT_WR);
            char sink[4096];
            for (;;) {
                pollfd reading{peer, POLLIN, 0};
                // Waits up to 5 s for each chunk; silence that long ends the connection as a
                // hang-up would.
                if (poll(&reading, 1, 5000) <= 0) {
                    break;
                }
                const ssize_t got = recv(peer, sink, sizeof sink, 0);
                if (got <= 0) {
                    break;
                }
                // Appended across connections, so received holds what every client sent, in order.
                state->received.append(sink, static_cast<std::size_t>(got));
            }
            close(peer);
        }
    });
}

ScriptedPeer::~ScriptedPeer() {
    // Joining first means the thread no longer touches the State when it is deleted.
    Finish();
    delete m_state;
}

std::string ScriptedPeer::Finish() {
    m_state->stop = true;
    // After the first join the thread is no longer joinable, so a second Finish only returns
    // received again.
    if (m_state->server.joinable()) {
        m_state->server.join();
    }
    return m_state->received;
}

int ScriptedPeer::port() const { return m_state->port; }

}  // namespace fuzz
