// Stand-ins for the main window in the network-link tests: a print area that records its
// lines, and station hooks that keep the readings, count the displays, write the message log
// to a real file and record the message boxes instead of showing them.
#pragma once

#include "station/core/status_log.h"
#include "station/net/network_link.h"
#include "station/net/print_sink.h"
#include "station/net/status_reply.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace txw::test {

class RecordingPrintSink : public PrintSink {
public:
    void newPage() override {
        pages.emplace_back();
        if (onNewPage) {
            onNewPage();
        }
    }
    void printLine(const QString& line) override {
        if (pages.empty()) {
            pages.emplace_back();
        }
        pages.back().append(line);
        if (onLine) {
            onLine(line);
        }
    }
    QStringList allLines() const {
        QStringList all;
        for (const QStringList& page : pages) {
            all += page;
        }
        return all;
    }

    std::vector<QStringList> pages;
    std::function<void()> onNewPage;
    std::function<void(const QString&)> onLine;
};

// A path that cannot be created: its folder would lie beneath a plain file made in `dir`.
inline QString pathBeneathAPlainFile(const QString& dir, const QString& leaf) {
    const QString plain = dir + QStringLiteral("/plain-file");
    QFile file(plain);
    file.open(QIODevice::WriteOnly);
    return plain + u'/' + leaf;
}

struct MessageBoxShown {
    QString text;
    QString title;
    bool operator==(const MessageBoxShown&) const = default;
};

// Does with a reply what the station does: decodes it into its readings, shows them and
// appends the reply to the message log (the station's own handling is tested with the Station).
class FakeStation : public LinkHost {
public:
    explicit FakeStation(QString messageLogPath) : logPath(std::move(messageLogPath)) {}

    StationSettings linkSettings() const override { return stationSettings; }
    void statusReplyArrived(const std::string& text) override {
        takeStatusReply(text, readings, logPath, [this] {
            ++shows;
            if (onShow) onShow();
        });
    }
    void messageBox(const QString& text, const QString& title) override {
        boxes.push_back({text, title});
        if (onBox) onBox(text);
    }
    void showErrorReport(const QString& report) override { reports.append(report); }

    QByteArray messageLog() const {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString logPath;
    TxStatus readings;
    StationSettings stationSettings;
    int shows = 0;
    std::function<void()> onShow;
    // Runs while the box is "open": the moment it is shown, before the station goes on.
    std::function<void(const QString&)> onBox;
    std::vector<MessageBoxShown> boxes;
    QStringList reports;
};

// A pause that records its length; `beforeReturn` may wait for a peer (the station's thread is
// held in the pause anyway, so nothing of the station runs meanwhile).
struct RecordedHolds {
    std::vector<int> lengths;
    std::function<void(int)> beforeReturn;

    std::function<void(int)> hold() {
        return [this](int ms) {
            lengths.push_back(ms);
            if (beforeReturn) {
                beforeReturn(ms);
            }
        };
    }
};

}  // namespace txw::test
