#pragma once

#include "modulekit/CheckEngine.h"

#include <string>

class CPortTaskRecord;

// Decides whether a TCP port accepts connections: a plain connect, timed and closed at once.
class CPortCheck : public CCheckEngine {
public:
    // Outcomes of ConnectOnce other than a connect time.
    static constexpr int kNoSocket = -1;
    static constexpr int kUnknownHost = -2;
    static constexpr int kConnectFailed = -3;

    // 5 s between attempts, also after the last failed one.
    static constexpr std::uint32_t kRetryPauseMs = 5000;

    // The connect time in ms when the server accepted; kNoSocket, kUnknownHost or
    // kConnectFailed otherwise. host is rewritten to the dotted address once resolved.
    int ConnectOnce(std::string& host, int port);
    // Sets the record's result text and, unless cancelled, its result code.
    void RunCheck(CPortTaskRecord& record);
};
