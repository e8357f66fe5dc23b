// With --lane, every window of the process says which lane it is: "Lane 3 — " before the
// title it gives itself, so several lanes' windows on one screen are told apart.
#pragma once

#include <QObject>
#include <QString>

namespace kv {

// "Lane 3 — " for lane 3.
QString laneTitlePrefix(int lane);

// Watches the application's windows, those there now and those made later, and puts the
// lane's prefix before any title that lacks it, whenever a title is set. Window thread.
class LaneTitles final : public QObject
{
    Q_OBJECT
public:
    explicit LaneTitles(int lane, QObject *parent = nullptr);
    ~LaneTitles() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prefix(QObject *object) const;

    QString m_prefix;
};

} // namespace kv
