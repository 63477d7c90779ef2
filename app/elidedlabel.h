#pragma once

#include <QLabel>

// A one-line label that never asks for the width of its text: a long text (a deep output folder,
// a status line naming a dozen clips) is cut in the middle to the width it is given, the whole
// text in its tooltip, so it can never widen the window past its screen. text() stays whole.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
