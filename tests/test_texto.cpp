// The shared text helpers: letter case, paths, URLs, Base64.
#include <gtest/gtest.h>

#include "core/texto.h"

using namespace tf;

TEST(Texto, LetterCaseCoversTheLatinLettersOfTheCodePage) {
  EXPECT_EQ(mayusculas("a\xF1o \xE9\x9A\x9C\x9E\xFF \xDF\xF7 1"), "A\xD1O \xC9\x8A\x8C\x8E\x9F \xDF\xF7 1");
  EXPECT_EQ(minusculas("A\xD1O \xC9\x8A\x8C\x8E\x9F \xD7"), "a\xF1o \xE9\x9A\x9C\x9E\xFF \xD7");
  EXPECT_EQ(mayusculasAscii("caf\xE9.exe"), "CAF\xE9.EXE");
  EXPECT_TRUE(igualesSinMayusculas("MYSQLD.EXE", "mysqld.exe"));
  EXPECT_TRUE(igualesSinMayusculas("\xC1RBOL", "\xE1rbol"));
  EXPECT_FALSE(igualesSinMayusculas("a", "ab"));
  EXPECT_TRUE(empiezaSinMayusculas("HTTP://h/a", "http://"));
  EXPECT_TRUE(empiezaSinMayusculas("{\\rtf1 x", "{\\RTF"));
  EXPECT_FALSE(empiezaSinMayusculas("http:", "http://"));
}

TEST(Texto, PathParts) {
  struct {
    const char *ruta, *nombre, *carpeta, *extension;
  } casos[] = {
      {"C:\\x\\setup.exe", "setup.exe", "C:\\x", ".exe"},
      {"C:\\setup.exe", "setup.exe", "C:\\", ".exe"},
      {"C:/x/a.b/LEEME", "LEEME", "C:/x/a.b", ""},
      {"C:setup.exe", "setup.exe", "C:", ".exe"},
      {"\\\\srv\\share\\f.tar.gz", "f.tar.gz", "\\\\srv\\share", ".gz"},
      {"setup.exe", "setup.exe", "", ".exe"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(nombreFichero(c.ruta), c.nombre) << c.ruta;
    EXPECT_EQ(extraerDirectorio(c.ruta), c.carpeta) << c.ruta;
    EXPECT_EQ(extensionFichero(c.ruta), c.extension) << c.ruta;
  }
  EXPECT_EQ(unirRuta("C:\\T", "a.zip"), "C:\\T\\a.zip");
  EXPECT_EQ(unirRuta("C:\\T\\", "a.zip"), "C:\\T\\a.zip");
  EXPECT_EQ(unirRuta("C:/T/", "a.zip"), "C:/T/a.zip");
  EXPECT_EQ(unirRuta("", "a.zip"), "a.zip");
  EXPECT_EQ(conBarraFinal(""), "");
}

TEST(Texto, DeviceNamesInAnyFolderAndWithAnyExtension) {
  for (const char* n : {"CON", "con.txt", "Aux.tar.gz", "NUL ", "nul .log", "COM1", "com9.ini", "COM0", "LPT0.txt",
                        "LPT\xB2.log", "com\xB9", "COM\xB3.dat"})
    EXPECT_TRUE(esNombreDeDispositivo(n)) << n;
  for (const char* n : {"", "CONSOLE", "CONFIG.SYS", "COM10", "COM", "LPT", "COMA.txt", "LPT\xBC.log", "xcon.txt",
                        ".con", "nul_.txt"})
    EXPECT_FALSE(esNombreDeDispositivo(n)) << n;
}

TEST(Texto, UrlSegmentAndHost) {
  EXPECT_EQ(ultimoSegmentoURL("https://h/version/downloads/utils.zip"), "utils.zip");
  EXPECT_EQ(ultimoSegmentoURL("https://h/a/get.php?f=x.zip"), "get.php?f=x.zip");
  EXPECT_EQ(ultimoSegmentoURL("https://h/a/b\\c.txt"), "c.txt");
  EXPECT_EQ(ultimoSegmentoURL("https://h/version/"), "");
  EXPECT_EQ(hostDeURL("https://www.example.com/version/pack3.inf"), "www.example.com");
  EXPECT_EQ(hostDeURL("http://ana:s3c@proxy.test:8080/a.zip"), "proxy.test");
  EXPECT_EQ(hostDeURL("https://[::1]:8443/x"), "[::1]");
  EXPECT_EQ(hostDeURL("https://h.test?x=1"), "h.test");
}

TEST(Texto, Base64OfRfc4648Vectors) {
  const char* const v[][2] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (auto& p : v) EXPECT_EQ(codificarBase64(p[0]), p[1]) << p[0];
  EXPECT_EQ(codificarBase64("\xFF\xFE\xF1"), "//7x");
}
