#include "ui/QtDesktopShell.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace juv {

namespace {

// What the desktop says of a failure is short; a longer answer is cut.
constexpr qsizetype kReasonLimit = 1000;

// xdg-open traces its whole search for a program before its verdict, which comes last.
QString LastLine(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (!line->trimmed().isEmpty()) return line->trimmed();
    return {};
}

QString FailureReason(QProcess& run) {
    if (run.exitStatus() == QProcess::CrashExit) return QStringLiteral("xdg-open: ") + run.errorString();
    QString reason = LastLine(QString::fromLocal8Bit(run.readAllStandardError())).left(kReasonLimit);
    if (reason.isEmpty()) reason = QStringLiteral("xdg-open: exit status %1").arg(run.exitCode());
    return reason;
}

}  // namespace

void QtDesktopShell::OpenFile(const std::string& path, ShellFailure onFailure) {
    Open(QString::fromStdString(path), std::move(onFailure));
}

void QtDesktopShell::OpenAddress(const std::string& address, ShellFailure onFailure) {
    // Only a well-formed address reaches the desktop, whole.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid()) {
        onFailure(url.errorString().toStdString());
        return;
    }
    Open(url.toString(QUrl::FullyEncoded), std::move(onFailure));
}

// xdg-open may wait for the program it started, so it runs beside the window rather than in its way.
void QtDesktopShell::Open(const QString& target, ShellFailure onFailure) {
    auto* run = new QProcess(&runs_);
    run->setStandardOutputFile(QProcess::nullDevice());
    const auto report = std::make_shared<ShellFailure>(std::move(onFailure));
    QObject::connect(run, &QProcess::errorOccurred, run, [run, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        (*report)("xdg-open: " + run->errorString().toStdString());
        run->deleteLater();
    });
    QObject::connect(run, &QProcess::finished, run, [run, report](int exitCode, QProcess::ExitStatus status) {
        if (exitCode != 0 || status != QProcess::NormalExit) (*report)(FailureReason(*run).toStdString());
        run->deleteLater();
    });
    run->start(QStringLiteral("xdg-open"), {target});
}

bool QtDesktopShell::LaunchProcess(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

}  // namespace juv
