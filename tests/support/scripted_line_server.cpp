/*
 * Plays scripted conversations to the clients of a listener. Start stores one step list per
 * expected connection, and each accepted connection plays the next list in order: sending text at
 * once or byte by byte, reading up to a line end or SMTP's data terminator, or holding the
 * connection until Stop. Every byte read is appended under a mutex to one shared record that the
 * test thread reads.
 */
#include "tests/support/scripted_line_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Polling step, so Stop is noticed while a step waits.
constexpr int kPollMs = 20;

}  // namespace

ScriptStep Say(std::string text) { return {ScriptStep::Kind::Say, std::move(text), 0}; }
ScriptStep ReadLine() { return {ScriptStep::Kind::ReadLine, "", 0}; }
ScriptStep ReadData() { return {ScriptStep::Kind::ReadData, "", 0}; }
ScriptStep Trickle(std::string text, int intervalMs) {
    return {ScriptStep::Kind::Trickle, std::move(text), intervalMs};
}
ScriptStep Hold() { return {ScriptStep::Kind::Hold, "", 0}; }
ScriptStep CloseConnection() { return {ScriptStep::Kind::Close, "", 0}; }

ScriptedLineServer::~ScriptedLineServer() { Stop(); }

bool ScriptedLineServer::Start(std::vector<std::vector<ScriptStep>> scripts) {
    m_scripts = std::move(scripts);
    m_nextScript = 0;
    m_stop = false;
    return m_listener.Start([this](int connection) {
        // Connections beyond the last script get nothing played, and Play's result is dropped.
        if (m_nextScript < m_scripts.size()) {
            Play(connection, m_scripts[m_nextScript++]);
        }
    });
}

void ScriptedLineServer::Stop() {
    // m_stop is set before the listener stops so that a Play waiting in a read or a hold returns
    // within one poll step.
    m_stop = true;
    m_listener.Stop();
}

std::string ScriptedLineServer::Received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

// Reads one byte per recv so nothing past the terminator is consumed and the next step sees it.
// Returns true once got ends with end, e.g. "\r\n.\r\n" after DATA lines, and false on a closed or
// failed connection or on Stop.
bool ScriptedLineServer::ReadUntil(int connection, const std::string& end) {
    std::string got;
    while (!m_stop) {
        pollfd waiting{connection, POLLIN, 0};
        if (poll(&waiting, 1, kPollMs) <= 0) {
            continue;
        }
        char byte = 0;
        if (recv(connection, &byte, 1, 0) != 1) {
            return false;
        }
        got += byte;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received += byte;
        }
        if (got.size() >= end.size() &&
            got.compare(got.size() - end.size(), end.size(), end) == 0) {
            return true;
        }
    }
    return false;
}

bool ScriptedLineServer::Play(int connection, const std::vector<ScriptStep>& script) {
    for (const ScriptStep& step : script) {
        switch (step.kind) {
            case ScriptStep::Kind::Say:
                // A partial send counts as failure and ends the script.
                if (send(connection, step.text.data(), step.text.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(step.text.size())) {
                    return false;
                }
                break;
            case ScriptStep::Kind::ReadLine:
                if (!ReadUntil(connection, "\n")) {
                    return false;
                }
                break;
            case ScriptStep::Kind::ReadData:
                if (!ReadUntil(connection, "\r\n.\r\n")) {
                    return false;
                }
                break;
            case ScriptStep::Kind::Trickle:
                for (const char c : step.text) {
                    if (m_stop || send(connection, &c, 1, MSG_NOSIGNAL) != 1) {
                        return false;
                    }
                    // The pause also follows the last byte, so a step of n bytes takes about n
                    // intervals.
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.intervalMs));
                }
                break;
            case ScriptStep::Kind::Hold:
                while (!m_stop) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
                }
                return true;
            case ScriptStep::Kind::Close:
                // Ends the script at once; any steps after it are skipped.
                return true;
        }
    }
    return true;
}

}  // namespace testing_support
