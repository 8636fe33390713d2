// The console program kv.

#include "console/KVApp.h"
#include "platform/gui/gui_application.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string reason;
    if (!platform::CanStartGui(&reason)) {
        std::fprintf(stderr, "kv: %s\n", reason.c_str());
        return 1;
    }
    try {
        CKVApp app(argc, argv);
        if (!app.InitInstance()) {
            return app.ExitInstance();
        }
        app.exec();
        return app.ExitInstance();
    } catch (...) {
        // Our code throws nothing; this only keeps a library's exception from aborting silently.
        std::fprintf(stderr, "kv: unexpected exception\n");
        return 1;
    }
}
