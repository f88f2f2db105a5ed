#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace zix {

// The program's one face: a tool window (no taskbar entry) that floats above the DJ
// application, takes keyboard focus for its fields and menus, and reports its closing.
class FloatingPanel : public QWidget {
    Q_OBJECT

public:
    explicit FloatingPanel(QWidget* parent = nullptr);

    // Places the outer frame (title bar included) at `frame`, now and again once the window
    // manager has told the size of its decorations.
    void placeFrame(const QRect& frame);
    // The outer frame as last placed or as the window manager reports it.
    QRect outerFrame() const;

    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QMargins currentMargins() const;
    void applyFrame();

    std::optional<QRect> wantedFrame_;
    QMargins appliedMargins_;
};

}  // namespace zix
