// Counts how often the station replaces its status log, through inotify on the log's folder.
// The station rewrites the log once for every frame it decodes and at no other time, so the
// count is the number of frames decoded.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace txbench {

class RewriteCounter : public QObject {
public:
    // `clock` is the probe's common time base; times are in its milliseconds.
    RewriteCounter(const QString& folder, const QString& fileName, const QElapsedTimer& clock);
    ~RewriteCounter() override;

    long long count() const { return count_; }
    double firstMs() const { return firstMs_; }
    double lastMs() const { return lastMs_; }
    bool watching() const { return fd_ >= 0; }

private:
    void readEvents();

    QByteArray fileName_;
    const QElapsedTimer& clock_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    long long count_ = 0;
    double firstMs_ = -1;
    double lastMs_ = -1;
};

}  // namespace txbench
