// The exchange timeline window: chart, save button, status line and keys.
#include "ui/measuring/timelinewindow.h"

#include "core/timingcore.h"
#include "storage/filereplacement.h"
#include "ui/placement/placement.h"
#include "ui/shared/keypreview.h"
#include "ui/shared/virtualkey.h"
#include "ui/timeline/timelinechart.h"
#include "widgets/fixedbackground.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr std::uint16_t KeyS = 83;
constexpr std::uint16_t KeyT = 84;
// Far more saves in one second than anyone makes by hand; past it something is wrong
// with the directory, and saying so beats looping.
constexpr int MaxNameSuffix = 999;

} // namespace

TimelineWindow::TimelineWindow(TimingCore &core, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_core(core)
    , m_chart(new TimelineChart(this))
    , m_status(new QLabel(this))
    , m_saveButton(new QPushButton(QStringLiteral("Save PNG"), this))
    , m_stamp([] { return QDateTime::currentDateTime(); })
    , m_placement(new FramePlacer(*this))
{
    setWindowTitle(QStringLiteral("Exchange Timeline"));
    setAutoFillBackground(true);
    setPalette(withFixedBackground(palette(), Qt::white));

    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAccessibleName(QStringLiteral("Timeline status"));
    m_saveButton->setToolTip(QStringLiteral("Save the chart as a PNG file (Ctrl+S)"));
    // The button never holds the focus, so a stray Space or Enter does not save another
    // copy; Ctrl+S is the keyboard's way.
    m_saveButton->setFocusPolicy(Qt::NoFocus);
    m_saveButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveChart(); });

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 4, 12, 8);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_saveButton);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_chart, 1);
    column->addLayout(bottom);

    m_recorder.setMeasurementHandler(
        [this](const ExchangeMeasurement &measurement) { m_chart->setMeasurement(measurement); });

    new KeyPreview(
        this, [this](std::uint16_t key, const QKeyEvent &event) { FormKeyDown(key, event); },
        [this](std::uint16_t key, const QKeyEvent &) { FormKeyUp(key); });

    setFocusPolicy(Qt::StrongFocus);
    resize(DefaultWidth, DefaultHeight);
}

void TimelineWindow::showTimeline()
{
    show();
    raise();
    activateWindow();
}

void TimelineWindow::toggle()
{
    if (isVisible())
        close();
    else
        showTimeline();
}

ChartSaveResult TimelineWindow::saveChart()
{
    ChartSaveResult result;
    const auto finish = [&] {
        showStatus(result);
        return result;
    };
    if (!m_chart->measurement()) {
        result.error = QStringLiteral("nothing to save yet, no differential has been measured");
        return finish();
    }
    if (m_saveDirectory.isEmpty()) {
        result.error = QStringLiteral("no folder is set for saved timelines");
        return finish();
    }
    const QDir directory(m_saveDirectory);
    if (!QDir().mkpath(directory.absolutePath()) || !QFileInfo(directory.absolutePath()).isDir()) {
        result.error = QStringLiteral("cannot create the folder %1")
                           .arg(QDir::toNativeSeparators(directory.absolutePath()));
        return finish();
    }

    // The image is the chart as laid out in the window, even if it was never shown.
    if (layout())
        layout()->activate();
    // Encoded in memory first: the encoder never meets a failing disk (its error path there
    // leaks), and a full disk costs only the file's write.
    QByteArray png;
    {
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !m_chart->renderImage().save(&buffer, "PNG")) {
            result.error = QStringLiteral("cannot encode the picture");
            return finish();
        }
    }
    const QString base
        = QStringLiteral("timeline-") + m_stamp().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n <= MaxNameSuffix; ++n) {
        const QString name
            = n == 1 ? base + QStringLiteral(".png") : QStringLiteral("%1-%2.png").arg(base).arg(n);
        const QString path = directory.absoluteFilePath(name);
        // Written whole beside its name first: a name is never taken by half a picture,
        // and an existing file, even one made a moment ago by someone else, is never
        // replaced.
        FileReplacement file(path.toStdString(), ExistingFile::Keep);
        if (file.open() && file.write(std::string_view(png.constData(), std::size_t(png.size())))
            && file.commit()) {
            result.path = path;
            return finish();
        }
        if (file.errorNumber() == EEXIST)
            continue;
        result.error = QStringLiteral("cannot write %1").arg(QString::fromStdString(file.error()));
        return finish();
    }
    result.error = QStringLiteral("too many timelines named %1 in %2")
                       .arg(base, QDir::toNativeSeparators(directory.absolutePath()));
    return finish();
}

void TimelineWindow::showStatus(const ChartSaveResult &result)
{
    QPalette colours = m_status->palette();
    if (result.ok()) {
        m_status->setText(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(result.path)));
        colours.setColor(QPalette::WindowText, Qt::black);
    } else {
        m_status->setText(QStringLiteral("Not saved: %1").arg(result.error));
        colours.setColor(QPalette::WindowText, QColor(190, 0, 0));
    }
    m_status->setPalette(colours);
}

void TimelineWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || m_shownBefore)
        return;
    m_shownBefore = true;
    if (QWidget *owner = parentWidget())
        m_placement->placeCentredOver(owner);
}

void TimelineWindow::FormKeyDown(std::uint16_t key, const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (key == VirtualKey::Escape) {
        close();
        return;
    }
    if (key == KeyS && modifiers.testFlag(Qt::ControlModifier)) {
        saveChart();
        return;
    }
    if (key == KeyT && modifiers.testFlag(Qt::AltModifier)) {
        close();
        return;
    }
    m_core.SimulateKeyDown(key);
}

void TimelineWindow::FormKeyUp(std::uint16_t key) { m_core.SimulateKeyUp(key); }

} // namespace kv
