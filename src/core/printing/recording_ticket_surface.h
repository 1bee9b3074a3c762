#pragma once

#include "core/printing/ticket_surface.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace qv {

// A surface that draws nothing and writes down every call, for checking ticket geometry.
// Text is measured as a fixed-pitch font: the selected font's width per character.
class RecordingTicketSurface : public TicketSurface {
public:
    struct Log {
        QStringList calls;
    };

    RecordingTicketSurface(int pageWidth, int pageHeight, int dpiX, std::shared_ptr<Log> log = std::make_shared<Log>());
    ~RecordingTicketSurface() override;

    // Scripted failures.
    bool refuseDocument = false;
    int failStartPageNumber = 0;  // the n-th startPage call fails (0: never)
    bool failEndDocument = false;

    const std::shared_ptr<Log>& log() const { return _log; }
    const QStringList& calls() const { return _log->calls; }

    int pageWidth() override;
    int pageHeight() override;
    int dotsPerInchX() override;
    bool startDocument(const QString& title) override;
    bool startPage() override;
    bool endPage() override;
    bool endDocument() override;
    void abortDocument() override;
    int createFont(const TicketFontSpec& spec) override;
    void selectFont(int font) override;
    void deleteFont(int font) override;
    QSize textExtent(const QString& text) override;
    void drawText(int x, int top, const QString& text) override;
    void fillBlack(int x, int y, int width, int height) override;

private:
    int _pageWidth;
    int _pageHeight;
    int _dpiX;
    std::shared_ptr<Log> _log;
    QHash<int, TicketFontSpec> _fonts;
    int _nextFont = 1;
    int _selected = 0;
    int _startPages = 0;
};

}  // namespace qv
