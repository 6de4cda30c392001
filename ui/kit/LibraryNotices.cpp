/*
 * Builds the table of the libraries the program uses, with their versions, home pages and
 * licences. Boost, CGAL, Eigen and Clipper versions come from header macros and are fixed when the
 * program is compiled. FreeImage, FreeType, GMP, MPFR, Qt and SQLite are asked at run time, so the
 * table shows the library that is really loaded. The offset entry carries a literal version that
 * has to be edited by hand.
 */
#include "ui/kit/LibraryNotices.h"

#include <CGAL/version.h>
#include <Eigen/Core>
#include <FreeImage.h>
#include <boost/version.hpp>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gmp.h>
#include <mpfr.h>
#include <polyclipping/clipper.hpp>
#include <sqlite3.h>

#include <QtGlobal>

// Two steps are needed because # does not expand its argument: used directly,
// LAM_VERSION_STRING(CGAL_VERSION) would give the text "CGAL_VERSION". LAM_MACRO_TEXT expands the
// macro first and then turns its value into text.
#define LAM_VERSION_STRING(x) #x
#define LAM_MACRO_TEXT(x) LAM_VERSION_STRING(x)

namespace {

QString dotted(int major, int minor, int patch)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

QString freeTypeVersion()
{
    FT_Library library = nullptr;
    // FT_Library_Version needs an initialized library, so one is opened just for the question and
    // released again. If that fails, the version of the headers is reported instead.
    if (FT_Init_FreeType(&library) != 0)
        return dotted(FREETYPE_MAJOR, FREETYPE_MINOR, FREETYPE_PATCH);
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
    return dotted(major, minor, patch);
}

const char kLgpl[] = "https://www.gnu.org/licenses/lgpl-3.0.html";
const char kBoostLicence[] = "https://www.boost.org/LICENSE_1_0.txt";

} // namespace

std::vector<NoticeRow> gf_noticeRows()
{
    // Boost, CGAL and Eigen are compiled into the mesh libraries the program links.
    const QString meshLibrary = QStringLiteral("libbv_mix.so");
    const QString lgpl = QLatin1String(kLgpl);
    // BOOST_VERSION packs three numbers into one: 107400 gives 1, then 1074 % 1000 = 74, then 0,
    // shown as "1.74.0".
    return {
        {meshLibrary, "boost", "The Boost C++ Library",
         dotted(BOOST_VERSION / 100000, BOOST_VERSION / 100 % 1000, BOOST_VERSION % 100), "https://www.boost.org",
         "Boost Software License", kBoostLicence},
        {meshLibrary, "cgal", "The Computational Geometry Algorithms Library",
         QStringLiteral(LAM_MACRO_TEXT(CGAL_VERSION)), "https://www.cgal.org", "GNU LGPL v3", lgpl},
        {meshLibrary, "eigen", "The Eigen Library",
         dotted(EIGEN_WORLD_VERSION, EIGEN_MAJOR_VERSION, EIGEN_MINOR_VERSION), "https://eigen.tuxfamily.org",
         "MPL v2", "https://www.mozilla.org/MPL/2.0/"},
        // The polygon wrapper runs on Clipper 6 alone; Clipper 2 is not linked.
        {"libpolyclipping", "clipper", "The Polygon Clipping and Offsetting Library",
         QStringLiteral(CLIPPER_VERSION), "https://sourceforge.net/projects/polyclipping/", "Boost Software License",
         kBoostLicence},
        {"libfreeimage", "freeimage", "The FreeImage Project", QString::fromLatin1(FreeImage_GetVersion()),
         "https://freeimage.sourceforge.io", "FreeImage Public License",
         "https://freeimage.sourceforge.io/freeimage-license.txt"},
        {"libfreetype", "freetype", "The FreeType Project", freeTypeVersion(), "https://freetype.org",
         "FreeType License", "https://freetype.org/license.html"},
        {"libgmp", "gmp", "The GNU Multiple Precision Library", QString::fromLatin1(gmp_version),
         "https://gmplib.org", "GNU LGPL v3", lgpl},
        {"libmpfr", "mpfr", "The GNU MPFR Library", QString::fromLatin1(mpfr_get_version()), "https://www.mpfr.org",
         "GNU LGPL v3", lgpl},
        {"libQt5*", "qt", "The Qt Group", QString::fromLatin1(qVersion()), "https://www.qt.io", "GNU LGPL v3", lgpl},
        {"libsqlite3", "sqlite", "The SQLite Library", QString::fromLatin1(sqlite3_libversion()),
         "https://www.sqlite.org", "Public Domain", "https://www.sqlite.org/copyright.html"},
        {"libbv_offset.so", "offset", "The Mesh Thickening Code of the Offset Library", "1.0.0",
         "https://www.brenvik.com", "GNU LGPL v3", lgpl},
    };
}
