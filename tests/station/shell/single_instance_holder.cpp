// A stand-in for the station in the one-station-per-profile tests: it claims the profile
// given on its command line and tells what happened on stdout, one line at a time:
//   first                 it holds the profile (then it runs until killed)
//   raised                a later one asked for the window
//   other <outcome> <message>   another holds the profile (then it exits, code 3)
#include "station/shell/single_instance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    txw::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    const auto say = [](const QString& line) {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    };
    if (!instance.acquire()) {
        say(QStringLiteral("other %1 %2").arg(int(instance.outcome())).arg(instance.message()));
        return 3;
    }
    QObject::connect(&instance, &txw::SingleInstance::raiseRequested, [&] { say(QStringLiteral("raised")); });
    say(QStringLiteral("first"));
    return QCoreApplication::exec();
}
