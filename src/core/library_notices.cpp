#include "core/library_notices.h"

#include <cstring>
#include <iterator>

#include "common/sjis_text.h"

namespace {
constexpr char kZlibStyleTerms[] =
    "This software is provided 'as-is', without any express or implied warranty. In no event will the "
    "authors be held liable for any damages arising from the use of this software.\n"
    "Permission is granted to anyone to use this software for any purpose, including commercial "
    "applications, and to alter it and redistribute it freely, subject to the following restrictions:\n"
    "1. The origin of this software must not be misrepresented; you must not claim that you wrote the "
    "original software. If you use this software in a product, an acknowledgment in the product "
    "documentation would be appreciated but is not required.\n"
    "2. Altered source versions must be plainly marked as such, and must not be misrepresented as being "
    "the original software.\n"
    "3. This notice may not be removed or altered from any source distribution.";
constexpr char kSnappyTerms[] =
    "Redistribution and use in source and binary forms, with or without modification, are permitted "
    "provided that the following conditions are met:\n"
    "* Redistributions of source code must retain the above copyright notice, this list of conditions "
    "and the following disclaimer.\n"
    "* Redistributions in binary form must reproduce the above copyright notice, this list of "
    "conditions and the following disclaimer in the documentation and/or other materials provided with "
    "the distribution.\n"
    "* Neither the name of Google Inc. nor the names of its contributors may be used to endorse or "
    "promote products derived from this software without specific prior written permission.\n"
    "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR "
    "IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND "
    "FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT OWNER OR "
    "CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL "
    "DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, "
    "DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER "
    "IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF "
    "THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.";
constexpr char kXiphTerms[] =
    "Redistribution and use in source and binary forms, with or without modification, are permitted "
    "provided that the following conditions are met:\n"
    "- Redistributions of source code must retain the above copyright notice, this list of conditions "
    "and the following disclaimer.\n"
    "- Redistributions in binary form must reproduce the above copyright notice, this list of "
    "conditions and the following disclaimer in the documentation and/or other materials provided with "
    "the distribution.\n"
    "- Neither the name of the Xiph.org Foundation nor the names of its contributors may be used to "
    "endorse or promote products derived from this software without specific prior written permission.\n"
    "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR "
    "IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND "
    "FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE FOUNDATION OR CONTRIBUTORS "
    "BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES "
    "(INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR "
    "PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN "
    "CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF "
    "THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.";
constexpr char kLibpngTerms[] =
    "PNG Reference Library License version 2\n"
    "This software is provided \"as is\", without warranty of any kind, express or implied, including, "
    "without limitation, the warranties of merchantability, fitness for a particular purpose, title, and "
    "non-infringement. In no event shall the Copyright owners, or anyone distributing the software, be "
    "liable for any damages or other liability, whether in contract, tort or otherwise, arising from, out "
    "of, or in connection with the software, or the use or other dealings in the software, even if "
    "advised of the possibility of such damage.\n"
    "Permission is hereby granted to use, copy, modify, and distribute this software, or portions hereof, "
    "for any purpose, without fee, subject to the following restrictions:\n"
    "1. The origin of this software must not be misrepresented; you must not claim that you wrote the "
    "original software. If you use this software in a product, an acknowledgment in the product "
    "documentation would be appreciated, but is not required.\n"
    "2. Altered source versions must be plainly marked as such, and must not be misrepresented as being "
    "the original software.\n"
    "3. This Copyright notice may not be removed or altered from any source or altered source "
    "distribution.";
constexpr char kIjgTerms[] =
    "This software is based in part on the work of the Independent JPEG Group.\n"
    "The authors make NO WARRANTY or representation, either express or implied, with respect to this "
    "software, its quality, accuracy, merchantability, or fitness for a particular purpose. This software "
    "is provided \"AS IS\", and you, its user, assume the entire risk as to its quality and accuracy.\n"
    "Permission is hereby granted to use, copy, modify, and distribute this software (or portions "
    "thereof) for any purpose, without fee, subject to these conditions: (1) If any part of the source "
    "code for this software is distributed, then the README file must be included, with this copyright "
    "and no-warranty notice unaltered; and any additions, deletions, or changes to the original files "
    "must be clearly indicated in accompanying documentation. (2) If only executable code is distributed, "
    "then the accompanying documentation must state that \"this software is based in part on the work of "
    "the Independent JPEG Group\". (3) Permission for use of this software is granted only if the user "
    "accepts full responsibility for any undesirable consequences; the authors accept NO LIABILITY for "
    "damages of any kind.\n"
    "The parts of libjpeg-turbo that are not the IJG's are distributed under the terms of the BSD "
    "3-clause licence that follow the libwebp notice below, with \"the libjpeg-turbo Project\" in place "
    "of \"Google Inc.\".";
constexpr char kWebpTerms[] =
    "Redistribution and use in source and binary forms, with or without modification, are permitted "
    "provided that the following conditions are met:\n"
    "* Redistributions of source code must retain the above copyright notice, this list of conditions "
    "and the following disclaimer.\n"
    "* Redistributions in binary form must reproduce the above copyright notice, this list of "
    "conditions and the following disclaimer in the documentation and/or other materials provided with "
    "the distribution.\n"
    "* Neither the name of Google nor the names of its contributors may be used to endorse or promote "
    "products derived from this software without specific prior written permission.\n"
    "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR "
    "IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND "
    "FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR "
    "CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL "
    "DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, "
    "DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER "
    "IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF "
    "THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.";
constexpr char kFfmpegTerms[] =
    "The FFmpeg libraries are free software. The Debian build that Talven links is distributed under the "
    "GNU General Public License, version 2 or (at your option) any later version, and so is Talven as "
    "linked with it: you can redistribute it and/or modify it under the terms of that licence as published "
    "by the Free Software Foundation. They are distributed in the hope that they will be useful, but "
    "WITHOUT ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A "
    "PARTICULAR PURPOSE. See the GNU General Public License for more details; its text is in "
    "/usr/share/common-licenses/GPL-2 on Debian systems, and the libraries' source is Debian's ffmpeg "
    "source package.";
constexpr char kFreetypeTerms[] =
    "Portions of this software are copyright (C) 2022 The FreeType Project (www.freetype.org). All rights "
    "reserved.\n"
    "FreeType is used under the terms of the FreeType License (FTL): the FreeType Project is distributed in "
    "the hope that it will be useful, but it is provided \"as is\" without warranty of any kind, either "
    "express or implied, including, but not limited to, warranties of merchantability and fitness for a "
    "particular purpose. In no event will any of the authors or copyright holders be liable for any damages "
    "caused by the use or the inability of using the FreeType Project.";
constexpr char kFontconfigTerms[] =
    "Permission to use, copy, modify, distribute, and sell this software and its documentation for any "
    "purpose is hereby granted without fee, provided that the above copyright notice appear in all copies "
    "and that both that copyright notice and this permission notice appear in supporting documentation, and "
    "that the name of the author(s) not be used in advertising or publicity pertaining to distribution of "
    "the software without specific, written prior permission. The authors make no representations about "
    "the suitability of this software for any purpose. It is provided \"as is\" without express or "
    "implied warranty.\n"
    "THE AUTHOR(S) DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE, INCLUDING ALL IMPLIED WARRANTIES "
    "OF MERCHANTABILITY AND FITNESS, IN NO EVENT SHALL THE AUTHOR(S) BE LIABLE FOR ANY SPECIAL, INDIRECT OR "
    "CONSEQUENTIAL DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN "
    "AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION WITH THE "
    "USE OR PERFORMANCE OF THIS SOFTWARE.";
constexpr char kDbusTerms[] =
    "D-Bus is licensed under the Academic Free License version 2.1 or, at your option, the GNU General "
    "Public License version 2 or any later version; Talven uses it under the Academic Free License 2.1, "
    "whose text is in the library's source and at https://opensource.org/license/afl-2-1. The library is "
    "provided on an \"AS IS\" basis, without warranty of any kind, either express or implied.";
constexpr char kX11Terms[] =
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
    "associated documentation files (the \"Software\"), to deal in the Software without restriction, "
    "including without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, "
    "and/or sell copies of the Software, and to permit persons to whom the Software is furnished to do so, "
    "subject to the following conditions:\n"
    "The above copyright notice and this permission notice (including the next paragraph) shall be "
    "included in all copies or substantial portions of the Software.\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT "
    "NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND "
    "NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES "
    "OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN "
    "CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n"
    "Except as contained in this notice, the name of The Open Group shall not be used in advertising or "
    "otherwise to promote the sale, use or other dealings in this Software without prior written "
    "authorization from The Open Group.";

constexpr const char* kZlibFiles[] = {"libz.so", nullptr};
constexpr const char* kSdlFiles[] = {"libSDL2-2.0.so", "libSDL2.so", nullptr};
constexpr const char* kSnappyFiles[] = {"libsnappy.so", nullptr};
constexpr const char* kOggFiles[] = {"libogg.so", nullptr};
constexpr const char* kVorbisFiles[] = {"libvorbis.so", "libvorbisfile.so", nullptr};
constexpr const char* kTheoraFiles[] = {"libtheoradec.so", "libtheora.so", nullptr};
constexpr const char* kFfmpegFiles[] = {"libavformat.so", "libavcodec.so",    "libavutil.so",
                                        "libswscale.so",  "libswresample.so", nullptr};
constexpr const char* kPngFiles[] = {"libpng16.so", nullptr};
constexpr const char* kJpegFiles[] = {"libjpeg.so", nullptr};
constexpr const char* kWebpFiles[] = {"libwebp.so", nullptr};
constexpr const char* kFreetypeFiles[] = {"libfreetype.so", nullptr};
constexpr const char* kFontconfigFiles[] = {"libfontconfig.so", nullptr};
constexpr const char* kDbusFiles[] = {"libdbus-1.so", nullptr};
constexpr const char* kX11Files[] = {"libX11.so", "libXext.so", nullptr};

const LibraryNotice kLibraries[] = {
    {"zlib", "Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler", kZlibStyleTerms, kZlibFiles},
    {"SDL2 (Simple DirectMedia Layer)", "Copyright (C) 1997-2023 Sam Lantinga <slouken@libsdl.org>", kZlibStyleTerms,
     kSdlFiles},
    {"snappy", "Copyright 2005 and onwards Google Inc.", kSnappyTerms, kSnappyFiles},
    {"libogg", "Copyright (c) 2002, Xiph.org Foundation", kXiphTerms, kOggFiles},
    {"libvorbis", "Copyright (c) 2002-2020 Xiph.org Foundation", kXiphTerms, kVorbisFiles},
    {"libtheora", "Copyright (C) 2002-2009 Xiph.org Foundation", kXiphTerms, kTheoraFiles},
    {"FFmpeg (libavformat, libavcodec, libavutil, libswscale, libswresample)",
     "Copyright (c) 2000-2022 the FFmpeg developers", kFfmpegTerms, kFfmpegFiles},
    {"libpng",
     "Copyright (c) 1995-2022 The PNG Reference Library Authors. Copyright (c) 2018-2022 Cosmin "
     "Truta. Copyright (c) 1998-2018 Glenn Randers-Pehrson. Copyright (c) 1996-1997 Andreas Dilger. "
     "Copyright (c) 1995-1996 Guy Eric Schalnat, Group 42, Inc.",
     kLibpngTerms, kPngFiles},
    {"libjpeg (libjpeg-turbo)",
     "Copyright (C) 1991-2020 Thomas G. Lane, Guido Vollbeding. Copyright (C) "
     "2009-2023 D. R. Commander and the libjpeg-turbo Project",
     kIjgTerms, kJpegFiles},
    {"libwebp", "Copyright (c) 2010, Google Inc. All rights reserved.", kWebpTerms, kWebpFiles},
    {"FreeType", "Copyright (C) 1996-2022 David Turner, Robert Wilhelm and Werner Lemberg", kFreetypeTerms,
     kFreetypeFiles},
    {"fontconfig",
     "Copyright (C) 2000-2007 Keith Packard. Copyright (C) 2005 Patrick Lam. Copyright (C) "
     "2008-2009 Red Hat, Inc. and the fontconfig authors",
     kFontconfigTerms, kFontconfigFiles},
    {"D-Bus (libdbus)", "Copyright (C) 2002-2011 Red Hat, Inc. and the D-Bus contributors", kDbusTerms, kDbusFiles},
    {"X11 (libX11, libXext)",
     "Copyright 1984-1994, 1998 The Open Group. Copyright (C) 2003-2006, 2008 "
     "Jamey Sharp, Josh Triplett. Copyright (C) 2009 Red Hat, Inc. Copyright 1990-1992, 1999, 2000, 2004, "
     "2009, 2010 Oracle and/or its affiliates",
     kX11Terms, kX11Files},
};

constexpr const char* kWithoutNotice[] = {
    "libc.so",  "libm.so",  "libstdc++.so", "libgcc_s.so", "ld-linux",   "libpthread.so",
    "libdl.so", "librt.so", "libasan.so",   "libubsan.so", "libtsan.so",
};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

std::span<const LibraryNotice> LibraryNotices() { return kLibraries; }
std::span<const char* const> LibrariesWithoutNotice() { return kWithoutNotice; }
// The libraries behind the two movie libraries (talven-movie.so and
// talven-theora.so), which talven loads when the first movie of their kind
// plays: they come in then, not with talven.
namespace {
constexpr const char* kOnDemand[] = {"libavformat.so", "libavcodec.so",    "libavutil.so",
                                     "libswscale.so",  "libswresample.so", "libtheoradec.so"};
}  // namespace
std::span<const char* const> LibrariesLoadedOnDemand() { return kOnDemand; }

const LibraryNotice* LibraryNoticeFor(const std::string& file) {
  for (const LibraryNotice& lib : kLibraries)
    for (const char* const* f = lib.files; *f; ++f)
      if (StartsWith(file, *f)) return &lib;
  return nullptr;
}

const std::string& LibraryNoticeText() {
  static const std::string text = [] {
    std::string t = "このソフトウェアは次のライブラリを使用しています。"_sj;
    for (const LibraryNotice& lib : kLibraries) {
      t += "\n\n■"_sj;
      t += lib.name;
      t += "\n";
      t += lib.copyright;
      t += "\n";
      t += lib.terms;
    }
    return t;
  }();
  return text;
}
