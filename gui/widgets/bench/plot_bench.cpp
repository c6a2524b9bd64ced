// Plot benchmark: the oscilloscope's work for one preview line, as it does
// every 80 ms: its three curves cleared, a line of 2000 samples plotted
// with its minimum and maximum, and the plot rendered, offscreen at
// 800x480. Prints the median, mean and worst time per line.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gui/widgets/plot_bench [lines] [samples]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "oscilloscopeplot.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int samples = argc > 2 ? std::max(2, std::atoi(argv[2])) : 2000;

    // The plot fills the central area of the 800x480 screen.
    QWidget screen;
    screen.resize(800, 480);
    auto *layout = new QVBoxLayout(&screen);
    OscilloscopePlot plot(QSize(700, 360), 1000);
    plot.widget.setParent(&screen);
    layout->addWidget(&plot.widget);
    screen.show();
    QCoreApplication::processEvents();

    // Noisy sine lines, a different phase each time.
    std::vector<QList<int>> data(16);
    for (size_t k = 0; k < data.size(); ++k) {
        unsigned noise = 12345u + unsigned(k);
        for (int i = 0; i < samples; ++i) {
            noise = noise * 1103515245u + 12345u;
            const double wave = std::sin(i * 0.01 + double(k)) * 350.0;
            data[k].append(500 + int(wave) + int((noise >> 16) % 61) - 30);
        }
    }

    std::vector<double> times;
    times.reserve(size_t(lines));
    for (int n = 0; n < lines; ++n) {
        const QList<int> &line = data[size_t(n) % data.size()];
        const auto start = std::chrono::steady_clock::now();
        plot.showLine(line, 150, 850);
        QCoreApplication::processEvents();
        plot.widget.viewport()->repaint();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }

    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("oscilloscope line of %d samples cleared, plotted and rendered at 800x480, %d lines: "
                "median %.2f ms, mean %.2f ms, worst %.2f ms (target under 40 ms)\n",
                samples, lines, sorted[sorted.size() / 2], sum / double(times.size()), sorted.back());
    return 0;
}
