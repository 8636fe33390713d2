#include "common/host_lookup.h"

#include "common/object_names.h"
#include "platform/named.h"
#include "platform/tcp.h"

bool LookUpHostIPv4(const std::string& host, std::uint32_t* address) {
    if (platform::ParseIPv4(host, address)) {
        return true;
    }
    platform::NamedLock resolver;
    // Without the lock, or past its bound, the lookup still runs, only unserialised.
    if (resolver.Open(kResolverSemaphore)) {
        resolver.AcquireWithin(kResolverWaitMs);
    }
    return platform::ResolveIPv4(host, address);
}
