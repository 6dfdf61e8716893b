// PicturesOfLibrary <library> <names file>: loads the library as a program
// loads its plug-in, pulling in the libraries it needs with their Qt
// resources, then prints each name of the file (one a line) that is not a
// picture in this process. Exits 0 when every name is one, 1 when some are
// not, 2 when the library or the file cannot be read. A process of its own
// per library, so that one program's pictures never stand in for another's.
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: PicturesOfLibrary <library> <names file>\n");
    return 2;
  }
  if (!::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
    std::fprintf(stderr, "PicturesOfLibrary: cannot load %s: %s\n", argv[1], ::dlerror());
    return 2;
  }
  std::ifstream names(argv[2]);
  if (!names) {
    std::fprintf(stderr, "PicturesOfLibrary: cannot read %s\n", argv[2]);
    return 2;
  }
  int missing = 0;
  for (std::string name; std::getline(names, name);) {
    if (!QImage(QString::fromStdString(name)).isNull()) continue;
    std::printf("%s\n", name.c_str());
    ++missing;
  }
  return missing == 0 ? 0 : 1;
}
