/*
 * Runs the port task: up to RetryCount + 1 timed TCP connects to the task's server and port, then
 * one result line and code. ConnectOnce creates a socket, resolves the name to an IPv4 address,
 * times the connect with the tick count and closes. RunCheck retries only plain connect failures
 * and pauses after each one. It stops at once on a socket or lookup failure, or when checking is
 * no longer allowed.
 */
#include "PortCheck.h"

#include "checks/port/PortTaskRecord.h"
#include "common/host_lookup.h"
#include "common/number.h"
#include "common/task_keys.h"
#include "platform/clock.h"
#include "platform/tcp.h"

#include <cstdint>

int CPortCheck::ConnectOnce(std::string& host, int port) {
    platform::TcpSocket socket;
    // The socket comes before the lookup, so a socket failure is reported even for an unknown
    // host.
    if (!socket.Create()) {
        return kNoSocket;
    }
    std::uint32_t address = 0;
    if (!LookUpHostIPv4(host, &address)) {
        return kUnknownHost;
    }
    // Rewritten before the port check, so even a refused or out-of-range port shows the dotted
    // address in the result.
    host = platform::DottedQuad(address);
    // A port outside the TCP range would silently wrap to another port.
    if (port < 0 || port > 65535) {
        return kConnectFailed;
    }
    const std::uint32_t start = platform::TickCount();
    if (!socket.Connect(address, static_cast<std::uint16_t>(port))) {
        return kConnectFailed;
    }
    const std::uint32_t end = platform::TickCount();
    socket.Close();
    // Unsigned subtraction keeps the time right across a wrap of the tick counter: a start of
    // 4294967290 and an end of 10 give 16.
    return static_cast<int>(end - start);
}

void CPortCheck::RunCheck(CPortTaskRecord& record) {
    // 64-bit, so a damaged RetryCount cannot overflow.
    const std::int64_t attempts = static_cast<std::int64_t>(record.m_retryCount) + 1;
    std::int64_t attempt = 0;
    bool success = false;
    int connectTime = -1;
    std::string host;
    for (std::int64_t i = 0; i < attempts; ++i) {
        // A cancel sets only the text and leaves m_checkResult as it was; every other exit sets
        // both.
        if (!IsCheckingAllowed()) {
            record.m_resultText = kCancelledResultText;
            return;
        }
        // Each try starts again from the configured name, because ConnectOnce overwrites host.
        host = record.m_server;
        const int result = ConnectOnce(host, record.m_port);
        ++attempt;
        if (result >= 0) {
            success = true;
            connectTime = result;
            break;
        }
        if (result == kNoSocket || result == kUnknownHost) {
            // attempt now holds the failure code instead of a count, and the branches below test
            // it that way.
            attempt = result;
            break;
        }
        Pause(kRetryPauseMs);
    }

    // No lookup yet leaves the host empty: the server alone.
    const std::string label = ServerText(record.m_server, host.empty() ? record.m_server : host);
    const std::string port = FormatLong(record.m_port);
    const std::string times = std::to_string(attempt);
    if (success) {
        const std::string time = FormatLong(connectTime);
        if (attempt == 1) {
            record.m_resultText = "Port Checking Successful : Server " + label + " : Port No " +
                                  port + " : Connect Time " + time + "ms";
            record.m_checkResult = kResultSuccess;
        } else {
            record.m_resultText = "Port Checking Succeeded with " + times + " times : Server " +
                                  label + " : Port No " + port + " : Connect Time " + time + "ms";
            // Success on the first or second try is a success; from the third try on it is a
            // warning. Example: with RetryCount 3, a connect on try 3 gives "Succeeded with 3
            // times" and kResultWarning.
            record.m_checkResult = attempt == 2 ? kResultSuccess : kResultWarning;
        }
    } else if (attempt == kNoSocket) {
        record.m_resultText = "システムに問題が有るようです。ソケットを生成できませんでした。";
        record.m_checkResult = kResultFailure;
    } else if (attempt == kUnknownHost) {
        record.m_resultText = "Unknown host " + record.m_server + ".";
        record.m_checkResult = kResultFailure;
    } else {
        // "Faild" is spelled so in every failure line.
        record.m_resultText =
            "Port Checking Faild with " + times + " times : Server " + label + " : Port No " + port;
        record.m_checkResult = kResultFailure;
    }
}
