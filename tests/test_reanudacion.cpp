// Downloads cut mid-body: the rules, then one table of server answers run through both download
// engines (the file transfer engine, and the update engine over the same fake Internet).
#include <gtest/gtest.h>

#include <optional>

#include "core/reanudacion.h"
#include "tests/fakes/fake_internet.h"
#include "tests/fakes/fakes.h"
#include "tests/fakes/fakes_sys.h"
#include "tests/fakes/update_fakes.h"
#include "transfer/file_transfer.h"
#include "update/update_engine.h"
#include "update/update_http_internet.h"

using namespace tf;

TEST(Reanudacion, ContentRangeAndLength) {
  struct {
    const char* text;
    bool ok;
    uint64_t a, b, t;
  } casos[] = {
      {"bytes 100-199/200", true, 100, 199, 200},  {"BYTES 0-0/1", true, 0, 0, 1},
      {" bytes  5-9/10 ", true, 5, 9, 10},         {"bytes 5-9/*", false, 0, 0, 0},
      {"bytes */200", false, 0, 0, 0},             {"bytes 10-5/200", false, 0, 0, 0},
      {"bytes 0-200/200", false, 0, 0, 0},         {"items 0-1/2", false, 0, 0, 0},
      {"bytes 1-2/3x", false, 0, 0, 0},            {"bytes 0-1/99999999999999999999", false, 0, 0, 0},
      {"bytes 4294967296-5000000000/5000000001", true, 4294967296u, 5000000000u, 5000000001u},
  };
  for (const auto& c : casos) {
    uint64_t a = 0, b = 0, t = 0;
    EXPECT_EQ(leerContentRange(c.text, a, b, t), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::vector<uint64_t>({a, b, t}), std::vector<uint64_t>({c.a, c.b, c.t})) << c.text;
    }
  }
  uint64_t n = 0;
  EXPECT_TRUE(leerLongitud("5000000000", n));
  EXPECT_EQ(n, 5000000000u);
  EXPECT_FALSE(leerLongitud("", n));
  EXPECT_FALSE(leerLongitud("-1", n));
  EXPECT_FALSE(leerLongitud("12a", n));
}

TEST(Reanudacion, OnlyAnAnswerWithRangesLengthAndAValidatorCanBeContinued) {
  CabecerasRespuesta c;
  c.status = 200;
  c.hayLongitud = true;
  c.longitud = 10;
  c.acceptRanges = "bytes";
  c.etag = "\"v1\"";
  EXPECT_TRUE(admiteReanudar(c));
  c.acceptRanges = "none, Bytes ";
  EXPECT_TRUE(admiteReanudar(c));
  c.acceptRanges = "none";
  EXPECT_FALSE(admiteReanudar(c));
  c.acceptRanges = "bytes";
  c.etag = "W/\"v1\"";  // weak: the bytes may differ
  EXPECT_FALSE(admiteReanudar(c));
  c.lastModified = "Mon, 01 Jan 2024 00:00:00 GMT";
  EXPECT_TRUE(admiteReanudar(c));
  c.hayLongitud = false;
  EXPECT_FALSE(admiteReanudar(c));
}

TEST(Reanudacion, PausesGrowAndServiceTheWindowInSlices) {
  EXPECT_EQ(pausaReintentoMs(1), 100u);
  EXPECT_EQ(pausaReintentoMs(2), 1000u);
  EXPECT_EQ(pausaReintentoMs(3), 4000u);
  FakeClock clock;
  int servicios = 0;
  pausarAtendiendo(clock, 1000, [&] { ++servicios; }, nullptr);
  EXPECT_EQ(clock.slept, 1000u);
  EXPECT_EQ(servicios, 1000 / (int)kTramoPausaMs + 1);
  // The window asked to stop: the pause ends at the next slice.
  clock.slept = 0;
  pausarAtendiendo(clock, 4000, nullptr, [&] { return clock.slept >= 200; });
  EXPECT_EQ(clock.slept, 200u);
  // A clock that stands still still ends the wait.
  struct Parado : FakeClock {
    void sleepMs(unsigned ms) override { slept += ms; }
  } parado;
  pausarAtendiendo(parado, 1000, nullptr, nullptr);
  EXPECT_LE(parado.slept, 2u * (1000 + kTramoPausaMs));
}

namespace {

const char* const kUrl = "https://h.test/version/dbms.zip";
const char* const kETag = "\"v1\"";
const char* const kFecha = "Mon, 01 Jan 2024 00:00:00 GMT";

std::string datos(size_t n, char semilla) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = (char)(semilla + i * 7 % 251);
  return s;
}
const std::string A = datos(20000, 'a'), B = datos(20000, 'b'), C = datos(30000, 'c');

using Respuesta = std::optional<FakeResponse>;

FakeResponse conCabeceras(FakeResponse r, bool rangos, const std::string& etag, bool fecha = true) {
  if (rangos) r.headers[inet::kQueryAcceptRanges] = "bytes";
  if (!etag.empty()) r.headers[inet::kQueryETag] = etag;
  if (fecha) r.headers[inet::kQueryLastModified] = kFecha;
  return r;
}
// The whole file, cut after `corte` bytes when given.
Respuesta entero(const std::string& d, int64_t corte = -1, bool rangos = true, const std::string& etag = kETag,
                 bool fecha = true) {
  FakeResponse r;
  r.body = d;
  r.cutAfter = corte;
  return conCabeceras(r, rangos, etag, fecha);
}
// The file from byte `desde`, as a 206.
Respuesta resto(const std::string& d, size_t desde, int64_t corte = -1, const std::string& etag = kETag) {
  FakeResponse r;
  r.status = 206;
  r.body = d.substr(desde);
  r.cutAfter = corte;
  r.headers[inet::kQueryContentRange] =
      "bytes " + std::to_string(desde) + "-" + std::to_string(d.size() - 1) + "/" + std::to_string(d.size());
  return conCabeceras(r, true, etag);
}
Respuesta estado(uint32_t status) {
  FakeResponse r;
  r.status = status;
  r.body = "<html>" + std::to_string(status) + "</html>";
  if (status == 416) r.headers[inet::kQueryContentRange] = "bytes */20000";
  return r;
}
const Respuesta sinRespuesta = std::nullopt;

struct Caso {
  const char* nombre;
  std::vector<Respuesta> respuestas;  // to the requests in order
  std::vector<std::string> rangos;    // the Range asked for by each request ("" for the whole file)
  std::optional<std::string> llega;   // what the target holds after; nullopt: the old file stays
  std::string fallo;                  // failure event of a file that fails: "error N", "notfound", ""
  uint64_t pausa;                     // ms paused in all
  bool empiezaDeNuevo;                // the progress starts over once (else it never goes back)
};

const Caso kCasos[] = {
    {"CutOnceAsksOnlyForTheRest", {entero(A, 18000), resto(A, 18000)}, {"", "18000"}, A, "", 100, false},
    {"CutOnEveryAnswerFailsAfterThreeRetries",
     {entero(A, 5000), resto(A, 5000, 1000), resto(A, 6000, 1000), resto(A, 7000, 1000)},
     {"", "5000", "6000", "7000"}, std::nullopt, "", 5100, false},
    {"RangeIgnoredTheWholeFileStartsOver", {entero(A, 18000), entero(A)}, {"", "18000"}, A, "", 100, true},
    {"NoRangesOfferedStartsOverOnce", {entero(A, 18000, false), entero(A, -1, false)}, {"", ""}, A, "", 100, true},
    {"NoRangesAndCutAgainFails", {entero(A, 18000, false), entero(A, 12000, false)}, {"", ""}, std::nullopt, "",
     100, true},
    {"ChangedETagIsNeverSpliced", {entero(A, 18000), resto(B, 18000, -1, "\"v2\""), entero(B, -1, true, "\"v2\"")},
     {"", "18000", ""}, B, "", 1100, true},
    {"ChangedLengthIsNeverSpliced", {entero(A, 18000), resto(C, 18000), entero(C)}, {"", "18000", ""}, C, "", 1100,
     true},
    {"RangeFromAnotherByteStartsOver", {entero(A, 18000), resto(A, 17000), entero(A)}, {"", "18000", ""}, A, "",
     1100, true},
    {"RangeNotSatisfiableStartsOver", {entero(A, 18000), estado(416), entero(A)}, {"", "18000", ""}, A, "", 1100,
     true},
    {"ServerErrorOnRetryStartsOver", {entero(A, 18000), estado(503), entero(A)}, {"", "18000", ""}, A, "", 1100, true},
    {"ServerErrorOnTheStartOverFailsAsToday", {entero(A, 18000), estado(503), estado(503)}, {"", "18000", ""},
     std::nullopt, "error 503", 1100, false},
    {"NoAnswerKeepsTheBytesForTheNextRetry", {entero(A, 18000), sinRespuesta, resto(A, 18000)}, {"", "18000", "18000"},
     A, "", 1100, false},
    {"NoAnswerToAnyRetryFailsAsNotFound", {entero(A, 18000), sinRespuesta, sinRespuesta, sinRespuesta},
     {"", "18000", "18000", "18000"}, std::nullopt, "notfound", 5100, false},
    {"WeakETagAloneStartsOver", {entero(A, 18000, true, "W/\"v1\"", false), entero(A)}, {"", ""}, A, "", 100, true},
    {"CutBeforeTheFirstByteIsNoStartOver", {entero(A, 0), entero(A, 18000), resto(A, 18000)}, {"", "", "18000"}, A, "",
     1100, false},
    {"ASecondStartOverFails", {entero(A, 18000), entero(A, 12000), entero(A)}, {"", "18000", "12000"}, std::nullopt,
     "", 1100, true},
};

// What one engine did with a case.
struct Resultado {
  std::vector<std::string> rangos;
  std::vector<std::pair<int64_t, int64_t>> progreso;  // (received, total)
  std::vector<std::string> fallos;
  std::vector<std::string> lineas;  // retry lines of the engine's log
  uint64_t pausa = 0;
  int servicios = 0;  // times the window was serviced
};

std::vector<std::string> rangosPedidos(const FakeInternet& net) {
  std::vector<std::string> out;
  for (const std::string& c : net.calls) {
    if (c.compare(0, 4, "url ") != 0) continue;
    size_t at = c.find("Range: bytes=");
    out.push_back(at == std::string::npos ? "" : c.substr(at + 13, c.find("-\r\n", at) - at - 13));
  }
  return out;
}

class LogLineas : public Log {
 public:
  std::vector<std::string> lineas;
  void registrarLog(const std::string& m) override { lineas.push_back(m); }
};

struct Motor {
  virtual ~Motor() = default;
  // Downloads kUrl into C:\T where an old dbms.zip lies; true when the engine called it a success.
  virtual bool descargar(FakeInternet& net, FakeFiles& files, FakeClock& clock, Resultado& r) = 0;
};

struct Transferencia : Motor {
  bool descargar(FakeInternet& net, FakeFiles& files, FakeClock& clock, Resultado& r) override {
    LogLineas log;
    TFileTransfer wc(net, files, clock, [&] { ++r.servicios; }, &log);
    wc.OnCopyProgress = [&](TFileTransfer&, int, uint32_t s, uint32_t t) { r.progreso.push_back({s, t}); };
    wc.OnError = [&](TFileTransfer&, int c) { r.fallos.push_back("error " + std::to_string(c)); };
    wc.OnURLNotFound = [&](TFileTransfer&, const std::string&) { r.fallos.push_back("notfound"); };
    TFileTransferItem& it = wc.Items.Add();
    it.URL = kUrl;
    it.TargetDir = "C:\\T";
    wc.Execute();
    r.lineas = log.lineas;
    return it.Success;
  }
};

struct Actualizacion : Motor {
  bool descargar(FakeInternet& net, FakeFiles& files, FakeClock& clock, Resultado& r) override {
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
    wu.OnFileProgress = [&](TUpdateEngine&, const std::string&, int64_t p, int64_t s) { r.progreso.push_back({p, s}); };
    wu.OnStatus = [&](TUpdateEngine&, const std::string& t, int status, int error) {
      if (status == 6) r.fallos.push_back("error " + std::to_string(error));
      if (t.compare(0, 16, "File not found :") == 0) r.fallos.push_back("notfound");
    };
    http.openSession("TUpdateEngine", "");
    bool ok = wu.DownloadUrl(kUrl, "C:\\T", false);
    for (const std::string& l : sink.lines("C:\\T\\UPDATE.LOG"))
      if (l.find(" : Download of ") != std::string::npos) r.lineas.push_back(l);
    r.servicios = ui.pumps;
    return ok;
  }
};

struct DosMotores : ::testing::TestWithParam<std::tuple<int, size_t>> {};

std::string nombreDe(const ::testing::TestParamInfo<std::tuple<int, size_t>>& info) {
  return std::string(std::get<0>(info.param) == 0 ? "Transfer_" : "Update_") +
         kCasos[std::get<1>(info.param)].nombre;
}

}  // namespace

TEST_P(DosMotores, CutBodies) {
  const Caso& caso = kCasos[std::get<1>(GetParam())];
  std::unique_ptr<Motor> motor;
  if (std::get<0>(GetParam()) == 0) motor.reset(new Transferencia);
  else motor.reset(new Actualizacion);
  FakeInternet net;
  FakeFiles files;
  FakeClock clock;
  files.mkdir("C:\\Temp");
  files.put("C:\\T\\dbms.zip", "old package");
  net.next[kUrl] = std::deque<Respuesta>(caso.respuestas.begin(), caso.respuestas.end());
  Resultado r;
  bool ok = motor->descargar(net, files, clock, r);

  EXPECT_EQ(ok, caso.llega.has_value());
  EXPECT_EQ(files.content("C:\\T\\dbms.zip"), caso.llega ? *caso.llega : "old package");
  EXPECT_TRUE(net.next[kUrl].empty()) << "answers left unasked";
  EXPECT_EQ(rangosPedidos(net), caso.rangos);
  EXPECT_EQ(net.openHandles(), 0);
  EXPECT_EQ(clock.slept, caso.pausa);
  EXPECT_GE(r.servicios, (int)(caso.pausa / kTramoPausaMs)) << "the window waits serviced";
  // Nothing half-written stays behind.
  for (const auto& p : files.paths()) {
    EXPECT_EQ(p.find(".part"), std::string::npos) << p;
    EXPECT_EQ(p.find("UPD"), std::string::npos) << p;
  }

  // The failure events only for a file that fails, once, from what its last request met.
  if (caso.fallo.empty()) EXPECT_TRUE(r.fallos.empty()) << r.fallos.front();
  else EXPECT_EQ(r.fallos, std::vector<std::string>({caso.fallo}));

  // One log line per retry, with the byte it was cut at.
  ASSERT_EQ(r.lineas.size(), caso.rangos.size() - 1);
  if (!r.lineas.empty()) {
    size_t cut = caso.respuestas[0] && caso.respuestas[0]->cutAfter >= 0 ? (size_t)caso.respuestas[0]->cutAfter : 0;
    EXPECT_NE(r.lineas[0].find(" byte " + std::to_string(cut) + ": "), std::string::npos) << r.lineas[0];
    EXPECT_NE(r.lineas[0].find(kUrl), std::string::npos) << r.lineas[0];
    EXPECT_NE(r.lineas[0].find(" 1 "), std::string::npos) << r.lineas[0];
  }

  // Progress goes on from where it was, and goes back only when the file really starts over.
  ASSERT_FALSE(r.progreso.empty());
  int retrocesos = 0;
  for (size_t i = 1; i < r.progreso.size(); ++i)
    if (r.progreso[i].first < r.progreso[i - 1].first) ++retrocesos;
  EXPECT_EQ(retrocesos, caso.empiezaDeNuevo ? 1 : 0);
  if (caso.llega) {
    EXPECT_EQ(r.progreso.back().first, (int64_t)caso.llega->size());
    EXPECT_EQ(r.progreso.back().second, (int64_t)caso.llega->size());
  }
}

INSTANTIATE_TEST_SUITE_P(Reanudacion, DosMotores,
                         ::testing::Combine(::testing::Values(0, 1),
                                            ::testing::Range<size_t>(0, sizeof kCasos / sizeof kCasos[0])),
                         nombreDe);

namespace {

struct Retries : ::testing::Test {
  FakeInternet net;
  FakeFiles files;
  FakeClock clock;
  LogLineas log;
  std::vector<std::string> events;
};

}  // namespace

TEST_F(Retries, TransferEventsAndLogLineOfAResumedFile) {
  net.next[kUrl] = {entero(A, 8192), resto(A, 8192)};
  TFileTransfer wc(net, files, clock, nullptr, &log);
  wc.OnFileStart = [&](TFileTransfer&, int i) { events.push_back("start " + std::to_string(i)); };
  wc.OnCopyProgress = [&](TFileTransfer&, int f, uint32_t s, uint32_t t) {
    events.push_back("progress " + std::to_string(f) + " " + std::to_string(s) + " " + std::to_string(t));
  };
  wc.OnFileDone = [&](TFileTransfer&, int i) { events.push_back("done " + std::to_string(i)); };
  wc.OnCopyDone = [&](TFileTransfer&) { events.push_back("copydone"); };
  TFileTransferItem& it = wc.Items.Add();
  it.URL = kUrl;
  it.TargetDir = "C:\\T";
  wc.Execute();
  std::vector<std::string> want = {"start 0",
                                   "progress 1 4096 20000",
                                   "progress 1 8192 20000",
                                   "progress 1 12288 20000",
                                   "progress 1 16384 20000",
                                   "progress 1 20000 20000",
                                   "progress 1 20000 20000",
                                   "done 0",
                                   "copydone"};
  EXPECT_EQ(events, want);
  EXPECT_EQ(log.lineas, std::vector<std::string>({"Descarga de https://h.test/version/dbms.zip interrumpida en el "
                                                  "byte 8192: reintento 1 de 3, pidiendo el resto"}));
  EXPECT_EQ(files.content("C:\\T\\dbms.zip"), A);
}

TEST_F(Retries, TheRetryKeepsCredentialsAndTheLogKeepsTheProxyPasswordOut) {
  std::string url = "http://h.test/v/a.zip";
  net.next["http://ana:s3c@h.test/v/a.zip"] = {entero(A, 9000), resto(A, 9000)};
  TFileTransfer wc(net, files, clock, nullptr, &log);
  wc.Proxy = "10.0.0.5:3128";
  wc.ProxyUserID = "ana";
  wc.ProxyPassword = "s3c";
  TFileTransferItem& it = wc.Items.Add();
  it.URL = url;
  it.TargetDir = "C:\\T";
  it.HTTPUserID = "Aladdin";
  it.HTTPPassword = "open sesame";
  wc.Execute();
  EXPECT_TRUE(it.Success);
  std::vector<std::string> urls;
  for (const auto& c : net.calls)
    if (c.compare(0, 4, "url ") == 0) urls.push_back(c);
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[1],
            "url http://ana:s3c@h.test/v/a.zip [Range: bytes=9000-\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="
            "\r\n\r\n] 84000000");
  ASSERT_EQ(log.lineas.size(), 1u);
  EXPECT_EQ(log.lineas[0].find("s3c"), std::string::npos) << log.lineas[0];
}

TEST_F(Retries, ACancelDuringThePauseEndsTheRunWithoutAnotherRequest) {
  net.next[kUrl] = {entero(A, 8192), resto(A, 8192)};
  TFileTransfer* run = nullptr;
  TFileTransfer wc(net, files, clock, [&] {
    if (clock.slept >= 50 && run) run->Cancel();
  }, &log);
  run = &wc;
  TFileTransferItem& it = wc.Items.Add();
  it.URL = kUrl;
  it.TargetDir = "C:\\T";
  wc.Execute();
  EXPECT_TRUE(it.Cancelled);
  EXPECT_EQ(clock.slept, 50u);
  EXPECT_EQ(rangosPedidos(net), std::vector<std::string>({""}));
  EXPECT_FALSE(files.has("C:\\T\\dbms.zip"));
  EXPECT_FALSE(files.has("C:\\T\\dbms.zip.part"));
}

TEST_F(Retries, UpdateLogLineAndProgressOfAResumedFile) {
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
  std::vector<int64_t> pos;
  wu.OnFileProgress = [&](TUpdateEngine&, const std::string&, int64_t p, int64_t s) {
    pos.push_back(p);
    EXPECT_EQ(s, 20000);
  };
  bool cancelAsked = false;
  wu.OnProgressCancel = [&](TUpdateEngine&, bool&) { cancelAsked = true; };
  files.mkdir("C:\\Temp");
  files.mkdir("C:\\T");
  net.next[kUrl] = {entero(A, 12288), resto(A, 12288)};
  http.openSession("a", "");
  ASSERT_TRUE(wu.DownloadUrl(kUrl, "C:\\T", false));
  EXPECT_EQ(pos, std::vector<int64_t>({4096, 8192, 12288, 16384, 20000, 20000}));
  EXPECT_TRUE(cancelAsked);
  auto lines = sink.lines("C:\\T\\UPDATE.LOG");
  std::vector<std::string> retries;
  for (const auto& l : lines)
    if (l.find("retry") != std::string::npos) retries.push_back(l.substr(l.find(" : ") + 3));
  EXPECT_EQ(retries, std::vector<std::string>(
                         {"Download of https://h.test/version/dbms.zip cut at byte 12288: retry 1 of 3, asking for the rest"}));
}
