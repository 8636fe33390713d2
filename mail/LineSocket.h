#pragma once

// One TCP connection to a named host over which whole commands are sent and replies are read
// one text line at a time, with nothing read ahead of the line returned.
//
// Every wait is bounded: the connect by platform::kDefaultConnectTimeoutMs, and everything after
// it by one conversation limit that starts with the first connect and keeps running across a
// reconnect and a Close, until StartConversation starts it afresh. A peer that trickles bytes
// cannot stretch it the way a per-read limit could be stretched.

#include "platform/tcp.h"

#include <cstddef>
#include <cstdint>
#include <string>

// 30 s: the time-out the check modules' task records store by default, and what the mail sender
// gives one server's conversation.
inline constexpr std::uint32_t kDefaultConversationMs = 30000;
// A line is read to its LF, but only this much of it is kept: protocol replies are far shorter
// (512 bytes for SMTP and POP3 replies, 1000 for a message line), and a peer that never sends LF
// must not exhaust memory.
inline constexpr std::size_t kMaxKeptLineBytes = 4096;

class CLineSocket {
public:
    CLineSocket() = default;
    virtual ~CLineSocket();
    CLineSocket(const CLineSocket&) = delete;
    CLineSocket& operator=(const CLineSocket&) = delete;

    // The limit for the conversation that the next connect starts (default
    // kDefaultConversationMs).
    void SetConversationTimeout(std::uint32_t milliseconds);
    // Ends the running conversation limit; the next successful connect starts a new one.
    void StartConversation();

    // Closes a previous connection, resolves host (a name or a dotted quad) under the machine-wide
    // resolver lock and connects. False when the lookup, the socket or the connect fails.
    bool Connect(const std::string& host, int port);
    // Harmless when not connected.
    void Close();
    // One line up to and including its LF (a CR before it stays). False with an empty line when
    // the peer closes or fails before the LF, or when the conversation limit runs out; a partial
    // line is never delivered. Bytes beyond kMaxKeptLineBytes are read and dropped.
    bool ReadLine(std::string& line);
    // Every byte of text within the conversation limit; true for empty text.
    bool SendAll(const std::string& text);

    bool IsConnected() const { return m_connected; }
    // False once the running conversation limit is spent.
    bool HasTimeLeft() const { return LeftMs() != 0; }

private:
    std::uint32_t LeftMs() const;

    platform::TcpSocket m_socket;
    bool m_connected = false;
    std::uint32_t m_timeoutMs = kDefaultConversationMs;
    bool m_clockRunning = false;
    std::uint32_t m_clockStart = 0;
};
