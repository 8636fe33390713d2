/*
 * Implements the line connection around one conversation clock. Connect resolves the host, opens
 * the socket, and starts the clock on the first success. Every later read and send gets only the
 * time that LeftMs derives from that clock. StartConversation stops the clock so the next connect
 * restarts it, while Close and a reconnect leave it running.
 */
#include "mail/LineSocket.h"

#include "common/host_lookup.h"
#include "platform/clock.h"

#include <algorithm>

namespace {

// What one read may take of a line; a reply line is far shorter.
constexpr std::size_t kLineChunkBytes = 1024;

}  // namespace

CLineSocket::~CLineSocket() { Close(); }

void CLineSocket::SetConversationTimeout(std::uint32_t milliseconds) { m_timeoutMs = milliseconds; }

void CLineSocket::StartConversation() { m_clockRunning = false; }

bool CLineSocket::Connect(const std::string& host, int port) {
    Close();
    if (!m_socket.Create()) {
        return false;
    }
    std::uint32_t address = 0;
    if (!LookUpHostIPv4(host, &address)) {
        m_socket.Close();
        return false;
    }
    // A port outside the TCP range would silently wrap to another port.
    if (port < 0 || port > 65535 || !m_socket.Connect(address, static_cast<std::uint16_t>(port))) {
        m_socket.Close();
        return false;
    }
    m_connected = true;
    if (!m_clockRunning) {
        m_clockRunning = true;
        m_clockStart = platform::TickCount();
    }
    return true;
}

void CLineSocket::Close() {
    m_socket.Close();
    m_connected = false;
}

std::uint32_t CLineSocket::LeftMs() const {
    if (!m_clockRunning) {
        return m_timeoutMs;
    }
    // Unsigned subtraction stays correct across a TickCount wrap: start 0xFFFFFF00 and now 0x100
    // give spent 0x200.
    const std::uint32_t spent = platform::TickCount() - m_clockStart;
    return spent >= m_timeoutMs ? 0 : m_timeoutMs - spent;
}

bool CLineSocket::ReadLine(std::string& line) {
    line.clear();
    if (!m_connected) {
        return false;
    }
    char buffer[kLineChunkBytes];
    for (;;) {
        const std::uint32_t left = LeftMs();
        // With no time left, no read is attempted and the line fails as if the peer had gone.
        const int got =
            left == 0 ? -1 : m_socket.ReceiveThroughLineFeed(buffer, sizeof buffer, left);
        if (got <= 0) {
            line.clear();
            return false;
        }
        const auto count = static_cast<std::size_t>(got);
        // A 5000-byte line keeps its first 4096 bytes, and later chunks are still read through to
        // the LF but discarded.
        if (line.size() < kMaxKeptLineBytes) {
            line.append(buffer, std::min(count, kMaxKeptLineBytes - line.size()));
        }
        // The line ends only when a chunk's last byte is LF; any other chunk is followed by
        // another read within the time left.
        if (buffer[count - 1] == '\n') {
            break;
        }
    }
    return true;
}

bool CLineSocket::SendAll(const std::string& text) {
    if (!m_connected) {
        return false;
    }
    if (text.empty()) {
        return true;
    }
    const std::uint32_t left = LeftMs();
    // A spent limit fails before any byte is sent.
    return left != 0 && m_socket.SendAllWithin(text, left);
}
