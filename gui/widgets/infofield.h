// The strip under the status bar ("infoArea" in the info area) that shows
// the screen's headline: one translated text, or a breadcrumb of the
// headlines of the screens opened since the last marked screen, joined with
// " > " and shortened at its left end when it is too long, so the current
// screen's headline stays readable. Above the headline it can show a
// message with an icon in a box of fixed size.
//
// Event-loop thread only.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class SqueezeLabel;

class InfoField : public QWidget {
    Q_OBJECT

public:
    explicit InfoField(QWidget *parent);

    // The common translation of the key; the headline label is named after
    // the key, so a style sheet can address a particular headline.
    void setText(const QString &key);
    // The translated headlines joined with " > " (empty ones skipped); the
    // label is named after the untranslated headlines joined the same way.
    void setBreadcrumb(const QStringList &headlines);
    // The icon and the text in one line, or split at a space into two.
    void setMessage(const QPixmap &pixmap, const QString &text);

    SqueezeLabel *headlineLabel() const { return headline; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SqueezeLabel *headline = nullptr;
    QLabel *icon = nullptr;
    QWidget *messageBox = nullptr;
    SqueezeLabel *messageLine1 = nullptr;
    SqueezeLabel *messageLine2 = nullptr;
    QLabel *infoLine = nullptr;
};
