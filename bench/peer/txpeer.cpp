// The peer of the side-by-side comparison: what a Qt developer would write to show the
// transmitter's line. A QSerialPort read into a line, a 24-byte frame decoded onto ten
// QLCDNumbers and three coloured labels, and the same 13-line record as the station's status
// log written with QSaveFile for every frame.
//   txpeer LINE RECORD
#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QSaveFile>
#include <QSerialPort>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

// Shows one transmitter's serial line in a window and rewrites a record file for each frame it
// decodes. main builds the window, which opens the port in its constructor, and enters the event
// loop only if that worked. From then on readyRead drives everything: onRead gathers bytes into a
// line, and showFrame turns a line of exactly 24 bytes into texts, lamps and the record. Some
// texts are kept from frame to frame, so a reading marked as absent leaves the last good one in
// place.
constexpr int kFrameLength = 24;
constexpr int kLineBound = 256;

// High byte first: 38 and 142 give 38 * 256 + 142 = 9870, which withPoint shows as "98.70" with
// two decimals. The casts matter where char is signed, since bytes from 128 up would otherwise
// count as negative.
unsigned pair(const QByteArray& f, int at) {
    return static_cast<unsigned char>(f[at]) * 256u + static_cast<unsigned char>(f[at + 1]);
}
// A set top bit in the first byte marks a value not to be used, so readings checked this way reach
// at most 32767.
bool highBitClear(const QByteArray& f, int at) { return static_cast<unsigned char>(f[at]) < 128; }
QString withPoint(unsigned raw, int decimals) { return QString::number(raw / std::pow(10.0, decimals), 'f', decimals); }

class PeerWindow : public QWidget {
public:
    PeerWindow(const QString& line, const QString& record) : record_(record) {
        setWindowTitle(QStringLiteral("txpeer"));
        auto* grid = new QGridLayout(this);
        const char* names[] = {"ID",      "Frequency", "Forward", "Reflect", "Temperature",
                               "Voltage", "Current",   "Mod",     "Audio L", "Audio R"};
        for (int i = 0; i < 10; ++i) {
            // Two name and number pairs to a row: i = 5 lands in row 2, its label in column 2 and
            // its digits in column 3. Rows 0 to 4 are filled this way, which leaves row 5 for the
            // lamps.
            grid->addWidget(new QLabel(QString::fromLatin1(names[i])), i / 2, (i % 2) * 2);
            // Six places hold the longest text showFrame can make, 65535 with one decimal:
            // "6553.5", where the point takes a place of its own.
            lcd_[i] = new QLCDNumber(6);
            lcd_[i]->setSegmentStyle(QLCDNumber::Filled);
            lcd_[i]->setMinimumSize(110, 32);
            grid->addWidget(lcd_[i], i / 2, (i % 2) * 2 + 1);
        }
        for (int i = 0; i < 3; ++i) {
            lamp_[i] = new QLabel;
            // Without this the label would not paint the Window colour that setLamp changes.
            lamp_[i]->setAutoFillBackground(true);
            lamp_[i]->setAlignment(Qt::AlignCenter);
            grid->addWidget(lamp_[i], 5, i);
        }
        port_.setPortName(line);
        port_.setBaudRate(QSerialPort::Baud19200);
        connect(&port_, &QSerialPort::readyRead, this, &PeerWindow::onRead);
        if (!port_.open(QIODevice::ReadWrite))
            std::fprintf(stderr, "txpeer: cannot open %s: %s\n", qPrintable(line), qPrintable(port_.errorString()));
        // Connected after open(), so a failure to open does not arrive here; main learns of that
        // through lineOpen().
        connect(&port_, &QSerialPort::errorOccurred, this, [](QSerialPort::SerialPortError e) {
            if (e == QSerialPort::ResourceError) QApplication::quit();  // the line hung up
        });
    }
    bool lineOpen() const { return port_.isOpen(); }

private:
    void onRead() {
        const QByteArray chunk = port_.readAll();
        line_ += chunk;
        if (line_.size() > kLineBound) {
            // The last two bytes are kept so that a "\r\n" ending right here, or split over two
            // reads, is still seen and ends the overlong line.
            line_ = line_.right(2);
            overlong_ = true;
        }
        // Only the end of what has been gathered is tested. Two frames delivered in one read make
        // a line of 48 bytes, which is dropped whole.
        if (!line_.endsWith("\r\n")) return;
        if (!overlong_ && line_.size() == kFrameLength) showFrame(line_);
        line_.clear();
        overlong_ = false;
    }

    void setLamp(QLabel* lamp, const QString& text, bool good) {
        lamp->setText(text);
        QPalette p = lamp->palette();
        p.setColor(QPalette::Window, good ? Qt::green : Qt::red);
        lamp->setPalette(p);
    }

    void showFrame(const QByteArray& f) {
        // Padded with zeros to five digits: 42 becomes "00042".
        if (highBitClear(f, 0)) id_ = QStringLiteral("%1").arg(pair(f, 0), 5, 10, QLatin1Char('0'));
        const bool onAir = f[2] == 1;
        if (highBitClear(f, 3)) freq_ = withPoint(pair(f, 3), 2);
        const bool locked = f[5] == 1;
        const QString forward = withPoint(pair(f, 6), 1);
        const QString reflect = withPoint(pair(f, 8), 1);
        if (highBitClear(f, 10)) temp_ = withPoint(pair(f, 10), 1);
        const QString volt = withPoint(pair(f, 12), 1);
        const QString current = withPoint(pair(f, 14), 1);
        if (highBitClear(f, 16)) mod_ = QString::number(pair(f, 16));
        if (highBitClear(f, 18)) left_ = QString::number(pair(f, 18));
        if (highBitClear(f, 20)) right_ = QString::number(pair(f, 20));

        // The order must match the names in the constructor, as the index alone ties a text to its
        // label.
        const std::array<QString, 10> texts{id_, freq_, forward, reflect, temp_, volt, current, mod_, left_, right_};
        for (int i = 0; i < 10; ++i) lcd_[i]->display(texts[i]);
        setLamp(lamp_[0], QStringLiteral("POWER"), true);
        setLamp(lamp_[1], QStringLiteral("ON AIR"), onAir);
        setLamp(lamp_[2], locked ? QStringLiteral("LOCK") : QStringLiteral("UNLOCK"), locked);

        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        const QString text =
            QStringLiteral(
                "Update Time\t%1\r\nID          \t%2\r\nPower       \tON\r\n"
                "Frequency   \t%3 Mhz\r\nON-Air      \t%4\r\nFreq Status \t%5\r\n"
                "Forward     \t%6 W\r\nReflect     \t%7 W\r\nTemperature \t%8 C.\r\n"
                "Voltage    \t%9 V\r\n")
                .arg(stamp, id_, freq_, onAir ? QStringLiteral("Yes") : QStringLiteral("No"),
                     locked ? QStringLiteral("Lock") : QStringLiteral("Unlock"), forward, reflect, temp_, volt) +
            QStringLiteral("Current    \t%1 A\r\nMod        \t%2 W\r\n\r\n").arg(current, mod_);
        // The text goes to a temporary file that commit() renames over the record, so a reader
        // never meets half a record and a failed write leaves the previous one.
        QSaveFile file(record_);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toLatin1()) < 0 || !file.commit())
            std::fprintf(stderr, "txpeer: cannot write %s: %s\n", qPrintable(record_), qPrintable(file.errorString()));
    }

    QString record_;
    QSerialPort port_;
    QByteArray line_;
    bool overlong_ = false;
    // Texts that outlive a frame; each is empty until its first valid reading.
    QString id_, freq_, temp_, mod_, left_, right_;
    // Plain pointers: the grid makes the window their parent, and the window deletes them.
    std::array<QLCDNumber*, 10> lcd_{};
    std::array<QLabel*, 3> lamp_{};
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Checked after QApplication is built, because that takes Qt's own options out of argc and
    // argv.
    if (argc != 3) {
        std::fprintf(stderr, "usage: txpeer LINE RECORD\n");
        return 2;
    }
    PeerWindow window(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    if (!window.lineOpen()) return 1;
    window.show();
    return app.exec();
}
