#pragma once

#include "tests/support/loopback_listener.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// One step of what a scripted server does on a connection.
struct ScriptStep {
    enum class Kind { Say, ReadLine, ReadData, Trickle, Hold, Close };
    Kind kind = Kind::Say;
    std::string text;
    int intervalMs = 0;
};

// Sends text as it stands.
ScriptStep Say(std::string text);
// Reads one line from the client, up to and including its LF.
ScriptStep ReadLine();
// Reads mail data up to and including the line ".\r\n".
ScriptStep ReadData();
// Sends text one byte at a time, intervalMs apart.
ScriptStep Trickle(std::string text, int intervalMs);
// Keeps the connection open and silent until the server stops.
ScriptStep Hold();
// Closes the connection (also what happens after the last step).
ScriptStep CloseConnection();

// A TCP server on 127.0.0.1 that plays one script per connection, in the order the connections
// arrive, and keeps every byte the clients sent, so tests can compare exact bytes on the wire.
class ScriptedLineServer {
public:
    ScriptedLineServer() = default;
    ~ScriptedLineServer();
    ScriptedLineServer(const ScriptedLineServer&) = delete;
    ScriptedLineServer& operator=(const ScriptedLineServer&) = delete;

    // Listens on a port the kernel picks. False when it cannot.
    bool Start(std::vector<std::vector<ScriptStep>> scripts);
    void Stop();
    std::uint16_t port() const { return m_listener.port(); }

    // Everything the clients sent, connections in order.
    std::string Received() const;
    int connections() const { return m_listener.acceptedCount(); }

private:
    bool Play(int connection, const std::vector<ScriptStep>& script);
    bool ReadUntil(int connection, const std::string& end);

    std::vector<std::vector<ScriptStep>> m_scripts;
    std::size_t m_nextScript = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::string m_received;
    LoopbackListener m_listener;
};

}  // namespace testing_support
