#pragma once

// The IPv4 lookup every check and the mail library share.

#include <cstdint>
#include <string>

// 10 s, one lookup's own bound: a holder of the machine-wide resolver lock is done by then unless
// its resolver is stuck, and then waiting longer would only queue every run behind it.
inline constexpr std::uint32_t kResolverWaitMs = 10000;

// A numeric address needs no lookup and takes no lock. A name is looked up (within
// platform::kLookupTimeoutMs) under the machine-wide resolver lock, waited for at most
// kResolverWaitMs and then done without it. False when the name cannot be resolved.
bool LookUpHostIPv4(const std::string& host, std::uint32_t* address);
