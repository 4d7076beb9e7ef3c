/*
 * Runs the SNMP module on a thread of its own and hands it data from the other threads.
 * setSnapshot replaces a shared pointer and onEvent fills a bounded queue, both under mutex_; the
 * module collects them through Host's tree and takeNotifications. A queued notification also wakes
 * the module through an event descriptor, while a new snapshot is simply found at the next call of
 * tree.
 */
#include "station/snmp/snmp_agent.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "station/core/private_library.h"
#include "station/snmp/snmp_module.h"

namespace txw {

// The agent seen from the module, on the agent's thread.
class SnmpAgent::Host : public snmp::AgentHost {
public:
    explicit Host(SnmpAgent& agent) : agent_(agent) {}

    std::string masterAddress() const override { return agent_.options_.agentx.toStdString(); }
    int wakeFd() const override { return agent_.wakeFd_; }
    bool stopRequested() const override { return agent_.stop_.load(); }

    // Only the pointer is copied under the lock; building happens outside it, so setSnapshot does
    // not wait for a rebuild. A rebuild makes a new tree, so one handed out earlier stays
    // unchanged for its holder.
    std::shared_ptr<const snmp::Tree> tree() override {
        std::shared_ptr<const ExportSnapshot> s;
        {
            std::lock_guard lock(agent_.mutex_);
            s = agent_.snapshot_;
        }
        if (!s) s = std::make_shared<const ExportSnapshot>();
        // The time is also compared backwards: after the clock is set back, the old tree would
        // otherwise stay until the clock caught up.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Rebuilt when the station has changed, and each second for the last frame's age.
        if (!tree_ || s != from_ || builtAt_.msecsTo(now) >= 1000 || now < builtAt_) {
            tree_ = std::make_shared<const snmp::Tree>(snmp::buildTree(*s, agent_.options_.version, now));
            // Holding the snapshot keeps its address from being used again, so comparing pointers
            // is enough to notice a new one.
            from_ = s;
            builtAt_ = now;
        }
        return tree_;
    }

    std::vector<snmp::Notification> takeNotifications() override {
        // Moving out and clearing under one lock means a notification queued meanwhile is neither
        // lost nor handed out twice.
        std::lock_guard lock(agent_.mutex_);
        std::vector<snmp::Notification> out(std::make_move_iterator(agent_.queue_.begin()),
                                            std::make_move_iterator(agent_.queue_.end()));
        agent_.queue_.clear();
        return out;
    }

    void masterChanged(bool up, const std::string& detail) override {
        emit agent_.masterChanged(up, QString::fromStdString(detail));
    }

private:
    SnmpAgent& agent_;
    std::shared_ptr<const snmp::Tree> tree_;
    std::shared_ptr<const ExportSnapshot> from_;
    QDateTime builtAt_;
};

SnmpAgent::SnmpAgent(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

SnmpAgent::~SnmpAgent() {
    // The flag is set before the wake: woken first, the module could still read false and go back
    // to waiting. The descriptor is closed after the join because the thread uses it until then.
    stop_ = true;
    if (thread_.joinable()) {
        wake();
        thread_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool SnmpAgent::start(QString* error) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        if (error)
            *error =
                QStringLiteral("SNMP off: no event descriptor: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "snmp-agent");
        QString why;
        // Static, so one module object serves each agent the process makes, also after a restart
        // of the subsystem.
        static PrivateModule agentModule(snmp::kAgentModuleName, snmp::kAgentModuleEntry);
        const auto* module = agentModule.table<snmp::AgentModule>(snmp::kAgentModuleVersion, &why);
        if (!module) {
            // start may have returned true long before this, so the signal has to carry the
            // failure.
            emit masterChanged(false, QStringLiteral("the SNMP agent cannot be loaded: %1").arg(why));
            return;
        }
        Host host(*this);
        module->run(host);
    });
    return true;
}

void SnmpAgent::setSnapshot(std::shared_ptr<const ExportSnapshot> snapshot) {
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
}

void SnmpAgent::onEvent(const JournalEvent& event) {
    QString station;
    {
        std::lock_guard lock(mutex_);
        if (snapshot_) station = snapshot_->station;
    }
    auto n = snmp::notificationOf(event, station);
    if (!n) return;
    {
        std::lock_guard lock(mutex_);
        // With 256 already waiting the new one makes 257, and the oldest is dropped.
        queue_.push_back(std::move(*n));
        while (queue_.size() > kQueueLimit) queue_.pop_front();
    }
    wake();
}

// An eventfd adds up what is written, so several wakes before a read leave it readable just once.
// Before start there is no descriptor, and the notification waits in the queue.
void SnmpAgent::wake() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) [[maybe_unused]]
        const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

}  // namespace txw
