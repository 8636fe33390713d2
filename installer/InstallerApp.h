#pragma once

// The installer program: one modal dialog that installs from the package folder the program runs
// from, or, with /u, removes the installation it runs from.

#include <QApplication>

class CInstallerApp : public QApplication {
    Q_OBJECT

public:
    CInstallerApp(int& argc, char** argv);

    // The whole run; always false, as the program ends right after it.
    bool InitInstance();
    // The process exit code: 0.
    int ExitInstance() const { return 0; }

private:
    int m_argc;
    char** m_argv;
};
