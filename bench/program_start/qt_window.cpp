// The peer of the start-up benchmark: a plain Qt program that shows a maximised main window
// with a window-sized picture and writes "painted" to its standard output at its first paint.
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <cstdio>

namespace {

class Picture : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image.size() != size()) {
            image = QImage(size(), QImage::Format_RGB32);
            image.fill(QColor(192, 192, 192));
        }
        QPainter(this).drawImage(0, 0, image);
        if (!told) {
            told = true;
            std::printf("painted\n");
            std::fflush(stdout);
        }
    }

private:
    QImage image;
    bool told = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new Picture);
    window.showMaximized();
    return app.exec();
}
