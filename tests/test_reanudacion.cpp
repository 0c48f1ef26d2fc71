// Downloads cut mid-body: one table of server answers run through both download engines (the
// file transfer engine, and the update engine over the same fake Internet).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/fakes/fake_internet.h"
#include "tests/fakes/fakes_sys.h"
#include "tests/fakes/update_fakes.h"
#include "transfer/file_transfer.h"
#include "update/update_engine.h"
#include "update/update_http_internet.h"

using namespace tf;

namespace {

const char* const kUrl = "https://h.test/version/dbms.zip";
const std::string A(20000, 'a'), B(20000, 'b'), C(30000, 'c');
using Respuesta = std::optional<FakeResponse>;

// The whole file (cut after `corte` bytes when given), from a server offering ranges or not.
Respuesta entero(const std::string& d, int64_t corte = -1, bool rangos = true, const std::string& etag = "\"1\"") {
  FakeResponse r;
  r.body = d;
  r.cutAfter = corte;
  r.headers = {{inet::kQueryETag, etag}, {inet::kQueryLastModified, "Mon, 01 Jan 2024 00:00:00 GMT"}};
  if (rangos) r.headers[inet::kQueryAcceptRanges] = "bytes";
  return r;
}
// The file from byte `desde`, as a 206.
Respuesta resto(const std::string& d, size_t desde, int64_t corte = -1, const std::string& etag = "\"1\"") {
  FakeResponse r = *entero(d.substr(desde), corte, true, etag);
  r.status = 206;
  r.headers[inet::kQueryContentRange] =
      "bytes " + std::to_string(desde) + "-" + std::to_string(d.size() - 1) + "/" + std::to_string(d.size());
  return r;
}
// The rest as a 206 with no length and bytes past the file's end (a proxy's trailing junk).
Respuesta restoLargo(const std::string& d, size_t desde) {
  FakeResponse r = *resto(d, desde);
  r.body += "basura de proxy";
  r.announceLength = false;
  return r;
}
Respuesta estado(uint32_t status) {
  FakeResponse r;
  r.status = status;
  return r;
}

struct Caso {
  const char* nombre;
  std::vector<Respuesta> respuestas;  // to the requests in order; nullopt: no answer at all
  std::vector<std::string> rangos;    // the Range of each request ("" for the whole file)
  std::string llega;                  // what the target holds after ("old" when the file failed)
  std::string fallo;                  // the failure event of a file that fails ("error N", "notfound")
  uint64_t pausa;                     // ms paused in all
  bool empiezaDeNuevo;                // the progress goes back once (else never)
};

const Caso kCasos[] = {
    {"CutOnceAsksOnlyForTheRest", {entero(A, 18000), resto(A, 18000)}, {"", "18000"}, A, "", 0, false},
    {"CutOnEveryAnswerFailsAfterThreeRetries",
     {entero(A, 5000), resto(A, 5000, 1000), resto(A, 6000, 1000), resto(A, 7000, 1000)},
     {"", "5000", "6000", "7000"}, "old", "", 5000, false},
    {"RangeIgnoredTheWholeFileStartsOver", {entero(A, 18000), entero(A)}, {"", "18000"}, A, "", 0, true},
    {"NoRangesStartsOverOnceThenFails", {entero(A, 18000, false), entero(A, 12000, false)}, {"", ""}, "old", "", 0,
     true},
    {"ARangeIgnoredAfterStartingOverFails", {entero(A, 18000), entero(A, 12000), entero(A)}, {"", "18000", "12000"},
     "old", "", 1000, true},
    {"ChangedETagIsNeverSpliced", {entero(A, 18000), resto(B, 18000, -1, "\"2\""), entero(B, -1, true, "\"2\"")},
     {"", "18000", ""}, B, "", 1000, true},
    {"ChangedLengthIsNeverSpliced", {entero(A, 18000), resto(C, 18000), entero(C)}, {"", "18000", ""}, C, "", 1000,
     true},
    {"RangeFromAnotherByteStartsOver", {entero(A, 18000), resto(A, 17000), entero(A)}, {"", "18000", ""}, A, "", 1000,
     true},
    {"RangeNotSatisfiableStartsOver", {entero(A, 18000), estado(416), entero(A)}, {"", "18000", ""}, A, "", 1000,
     true},
    {"ServerErrorOnRetryStartsOver", {entero(A, 18000), estado(503), entero(A)}, {"", "18000", ""}, A, "", 1000, true},
    {"ServerErrorOnTheStartOverFailsAsToday", {entero(A, 18000), estado(503), estado(503)}, {"", "18000", ""}, "old",
     "error 503", 1000, false},
    {"ARestLongerThanTheFileIsNeverAccepted", {entero(A, 18000), restoLargo(A, 18000)}, {"", "18000"}, "old", "", 0,
     false},
    {"NoAnswerKeepsTheBytesForTheNextRetry", {entero(A, 18000), std::nullopt, resto(A, 18000)},
     {"", "18000", "18000"}, A, "", 1000, false},
    {"NoAnswerToAnyRetryFailsAsNotFound", {entero(A, 18000), std::nullopt, std::nullopt, std::nullopt},
     {"", "18000", "18000", "18000"}, "old", "notfound", 5000, false},
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

// What one engine did with a case.
struct Resultado {
  bool ok = false;
  std::vector<int64_t> progreso;    // bytes received, at each progress event
  std::vector<std::string> fallos;  // failure events
  std::vector<std::string> lineas;  // retry lines of the engine's log
  int servicios = 0;                // times the window was serviced
};

struct Lineas : Log {
  std::vector<std::string> lineas;
  void registrarLog(const std::string& m) override { lineas.push_back(m); }
};

Resultado conTransferencia(FakeInternet& net, FakeFiles& files, FakeClock& clock) {
  Resultado r;
  Lineas log;
  TFileTransfer wc(net, files, clock, [&] { ++r.servicios; }, &log);
  wc.OnCopyProgress = [&](TFileTransfer&, int, uint32_t s, uint32_t) { r.progreso.push_back(s); };
  wc.OnError = [&](TFileTransfer&, int c) { r.fallos.push_back("error " + std::to_string(c)); };
  wc.OnURLNotFound = [&](TFileTransfer&, const std::string&) { r.fallos.push_back("notfound"); };
  TFileTransferItem& it = wc.Items.Add();
  it.URL = kUrl;
  it.TargetDir = "C:\\T";
  wc.Execute();
  r.ok = it.Success;
  r.lineas = log.lineas;
  return r;
}

Resultado conActualizacion(FakeInternet& net, FakeFiles& files, FakeClock& clock) {
  Resultado r;
  FakeLogSink sink;
  InternetUpdateHttp http(net);
  FakeUpdateSystem sys(files);
  FakeUpdateArchives archives(files);
  FakeUpdateUi ui;
  FakeProcesses procs;
  TUpdateEngine wu;
  wu.conectar(UpdateEnginePorts{files, clock, sink, http, sys, archives, ui, procs});
  wu.Logging = true;
  wu.LogFileName = "C:\\T\\UPDATE.LOG";
  wu.OnFileProgress = [&](TUpdateEngine&, const std::string&, int64_t p, int64_t) { r.progreso.push_back(p); };
  wu.OnStatus = [&](TUpdateEngine&, const std::string& t, int status, int error) {
    if (status == 6) r.fallos.push_back("error " + std::to_string(error));
    if (t.compare(0, 16, "File not found :") == 0) r.fallos.push_back("notfound");
  };
  http.openSession("TUpdateEngine", "");
  r.ok = wu.DownloadUrl(kUrl, "C:\\T", false);
  for (const std::string& l : sink.lines("C:\\T\\UPDATE.LOG"))
    if (l.find(" : Download of ") != std::string::npos) r.lineas.push_back(l);
  r.servicios = ui.pumps;
  return r;
}

std::vector<std::string> rangosPedidos(const FakeInternet& net) {
  std::vector<std::string> out;
  for (const std::string& c : net.calls) {
    size_t at = c.find("Range: bytes=");
    if (c.compare(0, 4, "url ") == 0)
      out.push_back(at == std::string::npos ? "" : c.substr(at + 13, c.find('-', at) - at - 13));
  }
  return out;
}

struct DosMotores : ::testing::TestWithParam<std::tuple<bool, Caso>> {};

}  // namespace

TEST_P(DosMotores, CutBodies) {
  const Caso& caso = std::get<1>(GetParam());
  FakeInternet net;
  FakeFiles files;
  FakeClock clock;
  files.mkdir("C:\\Temp");
  files.put("C:\\T\\dbms.zip", "old");
  net.next[kUrl] = std::deque<Respuesta>(caso.respuestas.begin(), caso.respuestas.end());
  Resultado r = std::get<0>(GetParam()) ? conTransferencia(net, files, clock) : conActualizacion(net, files, clock);

  EXPECT_EQ(r.ok, caso.llega != "old");
  EXPECT_TRUE(files.content("C:\\T\\dbms.zip") == caso.llega);
  EXPECT_EQ(rangosPedidos(net), caso.rangos);
  EXPECT_TRUE(net.next[kUrl].empty()) << "answers left unasked";
  EXPECT_EQ(net.openHandles(), 0);
  EXPECT_EQ(clock.slept, caso.pausa);
  EXPECT_GE(r.servicios, (int)(caso.pausa / kTramoPausaMs)) << "the window serviced while it waits";
  for (const auto& p : files.paths()) EXPECT_TRUE(p.find(".part") == p.npos && p.find("UPD") == p.npos) << p;
  // Failure events only for a file that finally fails, from what its last request met.
  EXPECT_EQ(r.fallos, caso.fallo.empty() ? std::vector<std::string>{} : std::vector<std::string>{caso.fallo});
  // One log line per retry, the first with the byte the body was cut at.
  ASSERT_EQ(r.lineas.size(), caso.rangos.size() - 1);
  EXPECT_NE(r.lineas[0].find(" byte " + std::to_string(caso.respuestas[0]->cutAfter) + ": "), std::string::npos)
      << r.lineas[0];
  // The progress goes on from where it was; it goes back only when the file really starts over.
  int atras = 0;
  for (size_t i = 1; i < r.progreso.size(); ++i) atras += r.progreso[i] < r.progreso[i - 1];
  EXPECT_EQ(atras, caso.empiezaDeNuevo ? 1 : 0);
  if (r.ok) {
    EXPECT_EQ(r.progreso.back(), (int64_t)caso.llega.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Reanudacion, DosMotores, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kCasos)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, Caso>>& i) {
                           return std::string(std::get<0>(i.param) ? "Transfer_" : "Update_") +
                                  std::get<1>(i.param).nombre;
                         });

namespace {
struct Retries : ::testing::Test {
  FakeInternet net;
  FakeFiles files;
  FakeClock clock;
  Lineas log;
};
}  // namespace

TEST_F(Retries, EventsOfAResumedFileAreThoseOfAnUncutOne) {
  net.next[kUrl] = {entero(A, 8192), resto(A, 8192)};
  std::vector<std::string> events;
  TFileTransfer wc(net, files, clock, nullptr, &log);
  wc.OnFileStart = [&](TFileTransfer&, int i) { events.push_back("start " + std::to_string(i)); };
  wc.OnCopyProgress = [&](TFileTransfer&, int, uint32_t s, uint32_t t) {
    events.push_back(std::to_string(s) + "/" + std::to_string(t));
  };
  wc.OnFileDone = [&](TFileTransfer&, int i) { events.push_back("done " + std::to_string(i)); };
  wc.OnCopyDone = [&](TFileTransfer&) { events.push_back("copydone"); };
  TFileTransferItem& it = wc.Items.Add();
  it.URL = kUrl;
  it.TargetDir = "C:\\T";
  wc.Execute();
  EXPECT_EQ(events, std::vector<std::string>({"start 0", "4096/20000", "8192/20000", "12288/20000", "16384/20000",
                                              "20000/20000", "20000/20000", "done 0", "copydone"}));
  EXPECT_EQ(log.lineas, std::vector<std::string>({"Descarga de https://h.test/version/dbms.zip interrumpida en el "
                                                  "byte 8192: reintento 1 de 3, pidiendo el resto"}));
}

TEST_F(Retries, TheRetryKeepsTheCredentialsAndTheLogKeepsTheProxyPasswordOut) {
  net.next["http://ana:s3c@h.test/a.zip"] = {entero(A, 9000), resto(A, 9000)};
  TFileTransfer wc(net, files, clock, nullptr, &log);
  wc.Proxy = "10.0.0.5:3128";
  wc.ProxyUserID = "ana";
  wc.ProxyPassword = "s3c";
  TFileTransferItem& it = wc.Items.Add();
  it.URL = "http://h.test/a.zip";
  it.TargetDir = "C:\\T";
  it.HTTPUserID = "Aladdin";
  it.HTTPPassword = "open sesame";
  wc.Execute();
  EXPECT_TRUE(it.Success);
  EXPECT_NE(std::find(net.calls.begin(), net.calls.end(),
                      "url http://ana:s3c@h.test/a.zip [Range: bytes=9000-\r\nAuthorization: Basic "
                      "QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n] 84000000"),
            net.calls.end());
  ASSERT_EQ(log.lineas.size(), 1u);
  EXPECT_EQ(log.lineas[0].find("s3c"), std::string::npos) << log.lineas[0];
}

TEST_F(Retries, ACancelDuringThePauseEndsTheRunWithoutAnotherRequest) {
  net.next[kUrl] = {entero(A, 8192), std::nullopt, resto(A, 8192)};
  TFileTransfer* run = nullptr;
  TFileTransfer wc(net, files, clock, [&] {
    if (clock.slept >= 50) run->Cancel();
  }, &log);
  run = &wc;
  TFileTransferItem& it = wc.Items.Add();
  it.URL = kUrl;
  it.TargetDir = "C:\\T";
  wc.Execute();
  EXPECT_TRUE(it.Cancelled);
  EXPECT_EQ(clock.slept, 50u);
  EXPECT_EQ(rangosPedidos(net), std::vector<std::string>({"", "8192"}));
  EXPECT_FALSE(files.has("C:\\T\\dbms.zip") || files.has("C:\\T\\dbms.zip.part"));
}
