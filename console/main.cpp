#include "console/KVApp.h"

int main(int argc, char** argv) {
    try {
        CKVApp app(argc, argv);
        if (!app.InitInstance()) {
            return app.ExitInstance();
        }
        app.exec();
        return app.ExitInstance();
    } catch (...) {
        return 1;
    }
}
