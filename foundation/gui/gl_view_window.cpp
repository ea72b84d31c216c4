#include "foundation_gui/gl_view_window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QExposeEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <GL/gl.h>

#include <algorithm>

GlViewWindow::GlViewWindow(int swapInterval) {
    setSurfaceType(QSurface::OpenGLSurface);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(16);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(swapInterval);
    setFormat(format);
    // The view never becomes the focus window: keys go to the window around
    // it. A press in the view used to make it the focus window, and after a
    // modal dialog (Save As) the keys that followed, Escape among them, were
    // lost instead of reaching that window.
    setFlag(Qt::WindowDoesNotAcceptFocus);
    create();

    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(format);
    if (!context_->create())
        context_.reset();

    leaveTimer_ = new QTimer(this);
    connect(leaveTimer_, &QTimer::timeout, this, [this] { checkLeave(); });
}

GlViewWindow::~GlViewWindow() {
    if (context_ && QOpenGLContext::currentContext() == context_.get())
        context_->doneCurrent();
}

QWidget* GlViewWindow::createContainer(QWidget* parent) {
    container_ = QWidget::createWindowContainer(this, parent);
    // The view takes no keyboard focus of its own: keys stay with the window
    // that handles them.
    container_->setFocusPolicy(Qt::NoFocus);
    return container_;
}

bool GlViewWindow::hasContext() const {
    return context_ != nullptr;
}

bool GlViewWindow::makeCurrent() {
    return context_ && context_->makeCurrent(this);
}

void GlViewWindow::doneCurrent() {
    if (context_ && QOpenGLContext::currentContext() == context_.get())
        context_->doneCurrent();
}

void GlViewWindow::swapBuffers() {
    if (!context_ || !isExposed())
        return;
    if (keepLastFrame_)
        lastFrame_ = readPixels();
    context_->swapBuffers(this);
}

bool GlViewWindow::isShowing() const {
    return isExposed() && topLevelWindow()->isExposed();
}

const QWindow* GlViewWindow::topLevelWindow() const {
    const QWindow* top = this;
    while (top->parent() != nullptr)
        top = top->parent();
    return top;
}

int GlViewWindow::clientWidth() const {
    return std::max(1, static_cast<int>(width() * devicePixelRatio()));
}

int GlViewWindow::clientHeight() const {
    return std::max(1, static_cast<int>(height() * devicePixelRatio()));
}

QImage GlViewWindow::readPixels() {
    const int w = clientWidth();
    const int h = clientHeight();
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    if (!makeCurrent())
        return image;
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    return image.mirrored(false, true); // GL rows run bottom-up
}

void GlViewWindow::restartLeaveTimer(int milliseconds) {
    leaveTimer_->start(milliseconds);
}

void GlViewWindow::stopLeaveTimer() {
    leaveTimer_->stop();
}

int GlViewWindow::leaveTimerInterval() const {
    return leaveTimer_->interval();
}

bool GlViewWindow::leaveTimerActive() const {
    return leaveTimer_->isActive();
}

void GlViewWindow::checkLeave() {
    const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
    if (!screenRect.contains(QCursor::pos())) {
        leaveTimer_->stop();
        if (onLeave)
            onLeave();
        return;
    }
    // The pointer rests inside: each check asks the display server where it
    // is, 200 times a second at 5 ms, a few percent of a core for nothing.
    // A pointer that leaves moves first (and a move restarts the checks at
    // their interval); resting, the checks slow down to kRestingLeaveCheck.
    if (leaveTimer_->interval() < kRestingLeaveCheck)
        leaveTimer_->setInterval(std::min(kRestingLeaveCheck, 2 * leaveTimer_->interval()));
}

bool GlViewWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (keyTarget != nullptr) {
            auto* key = static_cast<QKeyEvent*>(event);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(),
                           key->isAutoRepeat(), static_cast<ushort>(key->count()));
            QCoreApplication::sendEvent(keyTarget, &copy);
            event->setAccepted(copy.isAccepted());
            return true;
        }
        break;
    default:
        break;
    }
    return QWindow::event(event);
}

void GlViewWindow::mousePressEvent(QMouseEvent* event) {
    requestPass();
    if (onMousePress)
        onMousePress(*event);
}

void GlViewWindow::mouseReleaseEvent(QMouseEvent* event) {
    requestPass();
    if (onMouseRelease)
        onMouseRelease(*event);
}

void GlViewWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click has already come as a press.
    event->accept();
}

void GlViewWindow::mouseMoveEvent(QMouseEvent* event) {
    requestPass();
    if (onMouseMove)
        onMouseMove(*event);
}

void GlViewWindow::wheelEvent(QWheelEvent* event) {
    requestPass();
    if (onWheel)
        onWheel(*event);
}

void GlViewWindow::resizeEvent(QResizeEvent* event) {
    QWindow::resizeEvent(event);
    requestPass();
    if (onResize)
        onResize(clientWidth(), clientHeight());
}

void GlViewWindow::exposeEvent(QExposeEvent* event) {
    QWindow::exposeEvent(event);
    // Shown again (or first shown): what the window shows must be drawn.
    if (isExposed())
        requestPass();
}
