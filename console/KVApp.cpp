#include "console/KVApp.h"

// Implementation notes
// - One console per user: the instance object is a lock held from start-up to exit. A console
//   that finds it taken does not look for a window by its caption (X11 gives no reliable way to
//   raise another process's window); it asks the holder through a local socket to show itself.
//   The kernel drops the lock of a killed console, and the socket file it leaves behind is
//   removed by the next holder before it listens (the lock proves that nobody else serves it).
// - The holder may still be starting when a second console looks (lock taken, socket not yet
//   listening), so the second retries for a while before it gives up silently.

#include "common/object_names.h"
#include "console/AboutDialog.h"
#include "console/MainFrame.h"
#include "console/core/program_title.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/message_box.h"
#include "platform/named.h"

#include <QByteArray>
#include <QIcon>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

namespace {

QString ProgramTitleText() {
    return QString::fromUtf8(kProgramTitle.data(), static_cast<qsizetype>(kProgramTitle.size()));
}
const QString kNoModuleText =
    QStringLiteral("プログラムを実行する前に、モジュールをインストールして下さい。");
constexpr QByteArrayView kShowRequest = "show\n";
// Unix socket paths are limited to about 108 bytes.
constexpr qsizetype kMaxSocketPath = 100;
constexpr int kRaiseAttempts = 50;
constexpr int kRaiseRetryMs = 100;
constexpr int kRaiseIoMs = 2000;

std::atomic<CConsoleState*> g_currentState{nullptr};

}  // namespace

CConsoleState::CConsoleState() : m_programTitle(ProgramTitleText()) {
    m_previous = g_currentState.exchange(this);
}

CConsoleState::~CConsoleState() {
    CConsoleState* self = this;
    g_currentState.compare_exchange_strong(self, m_previous);
}

CConsoleState* CConsoleState::current() { return g_currentState.load(); }

void CConsoleState::StartStopChecking(bool start) {
    if (start) {
        ReleaseStopObject();
        if (m_mainFrame != nullptr) {
            m_mainFrame->LoadDefaultAlarmFile();
        }
        m_checking = true;
    } else {
        if (!m_stopLock) {
            // A failed creation goes unreported: modules then simply run to their end.
            auto lock = std::make_unique<platform::NamedLock>();
            if (lock->Open(kStopAllMutex) && lock->Acquire()) {
                m_stopLock = std::move(lock);
            }
        }
        {
            std::lock_guard<std::mutex> guard(m_alarmMutex);
            m_alarmSounding = false;
        }
        ClearAlarms();
        m_checking = false;
    }
    if (m_mainFrame != nullptr) {
        m_mainFrame->UpdateCommandStates();
    }
}

void CConsoleState::ReleaseStopObject() {
    if (m_stopLock) {
        m_stopLock->Close();
        m_stopLock.reset();
    }
}

void CConsoleState::ClearAlarms() {
    std::lock_guard<std::mutex> guard(m_alarmMutex);
    m_alarmTaskNames.clear();
    m_alarmSoundFiles.clear();
}

int CConsoleState::AddAlarm(const std::string& taskName, const std::string& soundFile) {
    std::lock_guard<std::mutex> guard(m_alarmMutex);
    const bool known = std::find(m_alarmTaskNames.begin(), m_alarmTaskNames.end(), taskName) !=
                       m_alarmTaskNames.end();
    if (!known) {
        m_alarmTaskNames.push_back(taskName);
        m_alarmSoundFiles.push_back(soundFile);
    }
    m_alarmSounding = true;
    return static_cast<int>(m_alarmTaskNames.size());
}

void CConsoleState::RemoveAlarm(const std::string& taskName) {
    std::lock_guard<std::mutex> guard(m_alarmMutex);
    const auto found = std::find(m_alarmTaskNames.begin(), m_alarmTaskNames.end(), taskName);
    if (found != m_alarmTaskNames.end()) {
        const auto index = found - m_alarmTaskNames.begin();
        m_alarmTaskNames.erase(found);
        m_alarmSoundFiles.erase(m_alarmSoundFiles.begin() + index);
    }
    if (m_alarmSoundFiles.empty()) {
        m_alarmSounding = false;
    }
}

bool CConsoleState::AlarmAt(int index, std::string* taskName, std::string* soundFile,
                            int* count) const {
    std::lock_guard<std::mutex> guard(m_alarmMutex);
    const int size = static_cast<int>(m_alarmTaskNames.size());
    if (count != nullptr) {
        *count = size;
    }
    if (index < 0 || index >= size) {
        return false;
    }
    if (taskName != nullptr) {
        *taskName = m_alarmTaskNames[static_cast<std::size_t>(index)];
    }
    if (soundFile != nullptr) {
        *soundFile = m_alarmSoundFiles[static_cast<std::size_t>(index)];
    }
    return true;
}

int CConsoleState::AlarmCount() const {
    std::lock_guard<std::mutex> guard(m_alarmMutex);
    return static_cast<int>(m_alarmTaskNames.size());
}

bool CConsoleState::IsAlarmSounding() const {
    std::lock_guard<std::mutex> guard(m_alarmMutex);
    return m_alarmSounding;
}

CKVApp::CKVApp(int& argc, char** argv) : QApplication(argc, argv) {
    // The translation is optional: without it the standard buttons speak English.
    platform::SetUpApplication(*this, ProgramTitleText());
    setWindowIcon(QIcon(QStringLiteral(":/kv/app.png")));
    // The window may hide in the tray while dialogs come and go: only the frame's own close ends
    // the program.
    setQuitOnLastWindowClosed(false);
}

CKVApp::~CKVApp() {
    m_mainFrameOwned.reset();
    m_mainFrame = nullptr;
}

CKVApp* CKVApp::instance() { return qobject_cast<CKVApp*>(QCoreApplication::instance()); }

QString CKVApp::RaiseServerName() {
    const QString path =
        QString::fromStdString(platform::NamedObjectDirectory()) +
        QString::fromLatin1(kInstanceMutex.data(), static_cast<qsizetype>(kInstanceMutex.size())) +
        QStringLiteral(".socket");
    if (path.toUtf8().size() <= kMaxSocketPath) {
        return path;
    }
    // A plain name lives in the temporary folder; the hash keeps sessions apart.
    return QStringLiteral("korvane-%1-%2")
        .arg(qHash(path), 0, 16)
        .arg(QString::fromLatin1(kInstanceMutex.data(),
                                 static_cast<qsizetype>(kInstanceMutex.size())));
}

bool CKVApp::AskRunningConsoleToShow() {
    QLocalSocket socket;
    socket.connectToServer(RaiseServerName());
    if (!socket.waitForConnected(kRaiseIoMs)) {
        return false;
    }
    socket.write(kShowRequest.data(), kShowRequest.size());
    const bool written = socket.waitForBytesWritten(kRaiseIoMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kRaiseIoMs);
    }
    return written;
}

void CKVApp::StartRaiseServer() {
    const QString name = RaiseServerName();
    QLocalServer::removeServer(name);
    m_raiseServer = std::make_unique<QLocalServer>();
    m_raiseServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_raiseServer->listen(name)) {
        // Without the server a second start cannot raise this window; it still ends silently.
        m_raiseServer.reset();
        return;
    }
    connect(m_raiseServer.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_raiseServer->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().contains("show") && m_mainFrame != nullptr) {
                    m_mainFrame->ShowFromTray();
                }
            });
        }
    });
}

bool CKVApp::InitInstance() {
    // Another console may hold the object; it may also be just starting, with its socket not
    // listening yet.
    auto lock = std::make_unique<platform::NamedLock>();
    if (!lock->Open(kInstanceMutex)) {
        lock.reset();  // without the object a second console is not refused; go on
    }
    for (int attempt = 0; lock && !lock->TryAcquire(); ++attempt) {
        if (AskRunningConsoleToShow() || attempt + 1 >= kRaiseAttempts) {
            return false;
        }
        QThread::msleep(kRaiseRetryMs);
    }
    m_instanceLock = std::move(lock);
    StartRaiseServer();

    if (m_categories.Load() <= 0) {
        platform::ShowMessageBox(nullptr, kNoModuleText, m_programTitle,
                                 platform::MessageIcon::Exclamation, platform::MessageButtons::Ok);
        return false;
    }

    m_mainFrameOwned = std::make_unique<CMainFrame>();
    m_mainFrame = m_mainFrameOwned.get();
    connect(m_mainFrame, &CMainFrame::closed, this, &QCoreApplication::quit, Qt::QueuedConnection);
    m_mainFrame->setWindowTitle(m_programTitle);
    m_mainFrame->show();
    return true;
}

int CKVApp::ExitInstance() {
    // The frame goes first: it stores its placement and takes its tray icon away.
    m_mainFrameOwned.reset();
    m_mainFrame = nullptr;
    if (m_raiseServer) {
        m_raiseServer->close();
        m_raiseServer.reset();
    }
    if (m_instanceLock) {
        m_instanceLock->Close();
        m_instanceLock.reset();
    }
    ReleaseStopObject();
    m_categories.Clear();
    ClearAlarms();
    return 0;
}

QString CKVApp::AboutVersionText(const CCategoryTable& categories) {
    QString text;
    for (const CCategoryRecord& record : categories.Records()) {
        text += QLatin1Char('\n') + QString::fromStdString(record.m_moduleVersion);
    }
    while (text.startsWith(QLatin1Char('\n')) || text.startsWith(QLatin1Char('\r'))) {
        text.remove(0, 1);
    }
    return text;
}

void CKVApp::OnAppAbout() {
    CAboutDialog dialog(AboutVersionText(m_categories), m_mainFrame);
    dialog.exec();
}
