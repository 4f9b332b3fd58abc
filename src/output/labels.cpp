// The label file's life: opening it under a temporary name, the prologue
// with the background adjustment, the trailer, and the close that checks
// every write and puts the file in place of its name, or removes the name
// for a scene without labels.
#include "output/labels.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "core/diagnostics.h"
#include "scene/settings.h"
#include "output/ps_line.h"
#include "core/replaced_file.h"

namespace qv {

namespace {

void put(LabelWriter& lw, std::string_view text) { PsLine().add(text).write(*lw.sink); }

void release(LabelWriter& lw) {
    lw.sink.reset();
    lw.file = nullptr;
}

// Hands the label text on to a sink the caller keeps.
class Forward : public Sink {
public:
    explicit Forward(Sink& to) : to_(to) {}
    void write(const char* data, size_t n) override { to_.write(data, n); }
    bool flush() override { return to_.flush(); }

private:
    Sink& to_;
};

// The name in the messages' field of 64 characters.
std::string field(const std::string& name) {
    std::string f = name;
    if (f.size() < 64) f.resize(64, ' ');
    return f;
}

const char* const fixed_prolog[] = {
    "% ",
    "% This should be dynamic, but how???",
    "/FontHeight 30 def",
    "/FontWidth  30 def",
    "% ",
    "/FontScale { FontSize mul scalefont } bind def",
    "/Center {",
    " dup stringwidth exch -2 div exch -2 div rmoveto",
    " } bind def",
    "/Right {",
    " dup stringwidth exch -1 mul exch -1 mul rmoveto",
    " } bind def",
    "/Skip { stringwidth 1.1 mul rmoveto } bind def",
    "/ShrinkFont {",
    "  CurrentFont findfont CurrentSize 0.8 mul FontScale setfont",
    " } bind def",
    "/RestoreFont {",
    "  CurrentFont findfont CurrentSize FontScale setfont",
    " } bind def",
    "/XYZmove { pop moveto } bind def",
    "/XYZrmove { pop rmoveto } bind def",
    "%",
    "% Switch common fonts to iso-8859-1 encoding",
    "%",
    "/Latin1 {",
    "  findfont dup length dict begin",
    "    {1 index /FID ne {def} {pop pop} ifelse} forall",
    "    /Encoding ISOLatin1Encoding def",
    "    currentdict",
    "  end",
    "} def",
};

const char* const latin1_fonts[] = {
    "Times-Roman", "Times-Bold",       "Times-Italic",          "Times-BoldItalic",  "Helvetica",
    "Helvetica-Bold", "Helvetica-Narrow", "Helvetica-Narrow-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
};

}  // namespace

LabelWriter::LabelWriter() = default;
LabelWriter::~LabelWriter() { release(*this); }

void lopen(LabelWriter& lw, Sink& err, const std::string& name, float fontscale, Sink* text) {
    release(lw);
    lw.name = name;
    if (text) {
        lw.sink.reset(new Forward(*text));
    } else {
        std::unique_ptr<ReplacedFile> f(new ReplacedFile());
        if (!f->create(name)) {
            failure_line(err, ">>> Cannot open " + field(name) + " for writing labels");
            stop_run(-1);
        }
        lw.file = f.get();
        lw.sink = std::move(f);
    }
    FreeLine(err).text("Writing PostScript labels to file ").text(lw.name).text(" with scale").real(fontscale);
}

void lsetup(LabelWriter& lw, const Options& o, const Raster& r, float scale, float bkgnd[3], const char* title80) {
    if (!lw.sink) return;
    lw.psscale = scale;
    // Keep the background red off the ends of its range.
    if (bkgnd[0] == 1.0f) bkgnd[0] = 0.99f;
    if (bkgnd[0] == 0.0f) bkgnd[0] = 0.0001f;

    // A carriage return or form feed would end the comment line and let
    // the rest of the title run as PostScript.
    char title[80];
    for (int k = 0; k < 80; ++k) title[k] = (title80[k] == '\r' || title80[k] == '\f') ? ' ' : title80[k];

    put(lw, "%!PS-Adobe-3.0 EPSF-3.0");
    put(lw, "%%Creator: Quorvane V2.5f    rendering program");
    put(lw, "%%Title: " + std::string(title, 80));
    put(lw, "%%Pages: 1");
    put(lw, "%%BoundingBox: 0 0" + fmt_i(r.outwid, 6) + fmt_i(r.outhgt, 6));
    put(lw, "%%DocumentFonts: (atend)");
    put(lw, "%%EndComments");
    put(lw, "%%BeginProlog");
    put(lw, "% These are the only control parameters");
    put(lw, "/FontSize " + ps_field(o.fontscale, 6, 3) + " def");
    put(lw, "/UnitHeight " + fmt_i(r.outhgt / 2, 6) + " def");
    put(lw, "/UnitWidth  " + fmt_i(r.outwid / 2, 6) + " def");
    for (const char* l : fixed_prolog) put(lw, l);
    for (const char* f : latin1_fonts) {
        std::string slashed = std::string("/") + f;
        slashed.resize(23, ' ');
        put(lw, slashed + "dup Latin1 definefont pop");
    }
    put(lw, "% End Re-encoding");
    put(lw, "%");
    put(lw, "%%EndProlog");
    put(lw, "%%BeginSetup");
    put(lw, "gsave");
    put(lw, "UnitWidth UnitHeight translate");
    put(lw, fmt_f(std::sqrt(bkgnd[0]), 6, 3) + fmt_f(std::sqrt(bkgnd[1]), 6, 3) + fmt_f(std::sqrt(bkgnd[2]), 6, 3) +
                " setrgbcolor");
    put(lw, "UnitWidth -1 mul dup UnitHeight -1 mul newpath moveto");
    put(lw, "UnitWidth UnitHeight -1 mul lineto UnitWidth UnitHeight lineto");
    put(lw, "UnitHeight lineto closepath fill");
    put(lw, "/CurrentFont /Times-Bold def /CurrentSize " + fmt_f(10.0, 6, 2) + " def RestoreFont");
    put(lw, "/LabelStart gstate def");
    put(lw, "%%Endsetup");
    put(lw, "%%Page: 1 1");
}

void lclose(LabelWriter& lw, Sink& err, int nlabel) {
    if (!lw.sink) return;
    for (const char* l : {"%", "showpage", "%%Trailer", "%%DocumentFonts: Times-Bold", "%%EOF"}) put(lw, l);
    if (!lw.file) {
        release(lw);
        return;
    }
    if (nlabel == 0) {
        // No labels: no file either, not even an earlier one.  Only a file or
        // a link goes; what a link points to stays.  A descriptor gets
        // nothing: the prologue is still in the buffer.
        const bool stream = lw.file->is_stream();
        release(lw);
        if (stream) return;
        struct stat sb;
        if (lstat(lw.name.c_str(), &sb) == 0 && (S_ISREG(sb.st_mode) || S_ISLNK(sb.st_mode)))
            ::unlink(lw.name.c_str());
        return;
    }
    const bool written = lw.file->commit();
    release(lw);
    if (!written) {
        failure_line(err, ">>> Cannot write labels to " + field(lw.name));
        stop_run(-1);
    }
}

}  // namespace qv
