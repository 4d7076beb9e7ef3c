// The mast pictures at the sizes they are drawn at: the waves of the radiating mast (what it
// has over the plain one) lie inside the picture with a pixel to spare on every side.
#include "station/shell/mast_icons.h"

#include <QImage>
#include <QRect>
#include <QTest>

class MastIconsTest : public QObject {
    Q_OBJECT

private slots:
    void wavesStayInsideThePicture_data() {
        QTest::addColumn<int>("size");
        for (int size : {16, 32, 48}) QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void wavesStayInsideThePicture() {
        QFETCH(int, size);
        const QImage plain = txw::mastIcon(false).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage waves = txw::mastIcon(true).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(waves.size(), QSize(size, size));
        QRect box;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (waves.pixel(x, y) != plain.pixel(x, y)) box |= QRect(x, y, 1, 1);
        QVERIFY2(box.width() >= size / 2, "the waves spread both sides of the mast");
        const QRect inside(1, 1, size - 2, size - 2);
        QVERIFY2(
            inside.contains(box),
            qPrintable(QString("waves at %1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    }
};

QTEST_MAIN(MastIconsTest)
#include "mast_icons_test.moc"
