/*
 * Drives the alarm loop from a single-shot Qt timer. The first tick fires 1 s after construction;
 * each tick passes the current switch state, the alarm source and the default alarm file to
 * CAlarmLoop::Tick, which plays sounds through a sink. By default that sink is a player owned
 * here; SetSink points ticks at another sink and leaves the owned one alive.
 */
#include "console/AlarmTimer.h"

#include "common/app_directory.h"
#include "platform/sound/SoundPlayer.h"

namespace {

constexpr int kFirstTickMs = 1000;
constexpr int kTickMs = 100;

class PlayerSink : public SoundSink {
public:
    PlayerSink() : m_player(GetAppDirectory()) {}
    bool Play(const std::string& path) override { return m_player.Play(path); }

private:
    platform::SoundPlayer m_player;
};

}  // namespace

CAlarmTimer::CAlarmTimer(const AlarmSource& alarms, std::function<bool()> alarmSwitch,
                         std::function<std::string()> defaultAlarmFile, QObject* parent)
    : QObject(parent),
      m_alarms(alarms),
      m_alarmSwitch(std::move(alarmSwitch)),
      m_defaultAlarmFile(std::move(defaultAlarmFile)),
      m_ownSink(std::make_unique<PlayerSink>()),
      m_sink(m_ownSink.get()),
      m_timer(this) {
    m_timer.setObjectName(QStringLiteral("1001"));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CAlarmTimer::OnTick);
    m_timer.start(kFirstTickMs);
}

CAlarmTimer::~CAlarmTimer() = default;

// sink must be non-null and outlive every later tick, since OnTick dereferences it.
void CAlarmTimer::SetSink(SoundSink* sink) { m_sink = sink; }

void CAlarmTimer::OnTick() {
    // The timer is re-armed only after the tick's work, so ticks never overlap.
    m_loop.Tick(m_alarmSwitch(), m_alarms, m_defaultAlarmFile(), *m_sink);
    m_timer.start(kTickMs);
}
