#include <gtest/gtest.h>

#include "transfer/file_transfer.h"
#include "transfer/form_poster.h"
#include "tests/fakes/fake_internet.h"
#include "tests/fakes/fakes.h"

using namespace tf;

TEST(TransferHelpers, ProxyCredentialsOnlyForHttpWithBoth) {
  EXPECT_EQ(urlConCredencialesProxy("http://h/f.zip", "ana", "s3c"), "http://ana:s3c@h/f.zip");
  EXPECT_EQ(urlConCredencialesProxy("HTTP://h/f.zip", "ana", "s3c"), "http://ana:s3c@h/f.zip");
  EXPECT_EQ(urlConCredencialesProxy("https://h/f.zip", "ana", "s3c"), "https://h/f.zip");
  EXPECT_EQ(urlConCredencialesProxy("http://h/f.zip", "ana", ""), "http://h/f.zip");
  EXPECT_EQ(urlConCredencialesProxy("http://h/f.zip", "", "s3c"), "http://h/f.zip");
  // The update engine's rule: a user is enough.
  EXPECT_EQ(urlConCredencialesProxy("Http://h/f.zip", "ana", "", CredencialesProxy::ConUsuario), "http://ana:@h/f.zip");
  EXPECT_EQ(urlConCredencialesProxy("https://h/f.zip", "ana", "s3c", CredencialesProxy::ConUsuario), "https://h/f.zip");
}

TEST(TransferHelpers, UniqueNames) {
  std::vector<std::string> taken = {"C:\\T\\a(1).zip", "C:\\T\\a(2).zip"};
  auto exists = [&](const std::string& p) { return std::find(taken.begin(), taken.end(), p) != taken.end(); };
  EXPECT_EQ(nombreUnico("C:\\T\\a.zip", exists), "C:\\T\\a(3).zip");
  EXPECT_EQ(nombreUnico("C:\\T\\LEEME", exists), "C:\\T\\LEEME(1)");
  EXPECT_EQ(nombreUnico("C:\\v1.2\\LEEME", exists), "C:\\v1.2\\LEEME(1)");
  EXPECT_EQ(nombreUnico("C:\\T\\a.tar.gz", exists), "C:\\T\\a.tar(1).gz");
}

namespace {

struct Motor : ::testing::Test {
  FakeInternet net;
  FakeFiles files;
  FakeClock clock;
  int pumps = 0;
  TFileTransfer wc{net, files, clock, [this] { ++pumps; }};
  std::vector<std::string> events;

  void SetUp() override {
    files.mkdir("C:\\T");
    wc.OnFileStart = [this](TFileTransfer&, int i) { events.push_back("start " + std::to_string(i)); };
    wc.OnCopyProgress = [this](TFileTransfer&, int f, uint32_t s, uint32_t t) {
      events.push_back("progress " + std::to_string(f) + " " + std::to_string(s) + " " + std::to_string(t));
    };
    wc.OnFileDone = [this](TFileTransfer&, int i) { events.push_back("done " + std::to_string(i)); };
    wc.OnCopyDone = [this](TFileTransfer&) { events.push_back("copydone"); };
    wc.OnError = [this](TFileTransfer&, int c) { events.push_back("error " + std::to_string(c)); };
    wc.OnErrorInfo = [this](TFileTransfer&, int c, const std::string& t) {
      events.push_back("errorinfo " + std::to_string(c) + " " + t);
    };
    wc.OnURLNotFound = [this](TFileTransfer&, const std::string& u) { events.push_back("notfound " + u); };
  }
  TFileTransferItem& add(const std::string& url, const std::string& dir = "C:\\T") {
    TFileTransferItem& it = wc.Items.Add();
    it.URL = url;
    it.TargetDir = dir;
    return it;
  }
  // Nothing half-written is left anywhere.
  void noPartFiles() {
    for (const auto& p : files.paths()) EXPECT_EQ(p.find(".part"), std::string::npos) << p;
  }
};

}  // namespace

TEST_F(Motor, DownloadReportsEveryBlockAndOneMoreAtTheEnd) {
  net.urls["https://h/v/pkg.zip"].body = std::string(10000, 'x');
  add("https://h/v/pkg.zip");
  wc.Execute();
  std::vector<std::string> want = {"start 0",
                                   "progress 1 4096 10000",
                                   "progress 1 8192 10000",
                                   "progress 1 10000 10000",
                                   "progress 1 10000 10000",
                                   "done 0",
                                   "copydone"};
  EXPECT_EQ(events, want);
  EXPECT_EQ(files.content("C:\\T\\pkg.zip"), std::string(10000, 'x'));
  EXPECT_TRUE(wc.Items[0].Success);
  EXPECT_FALSE(wc.Items[0].Cancelled);
  ASSERT_GE(net.calls.size(), 2u);
  EXPECT_EQ(net.calls[0], "open FileTransfer 0 ");
  EXPECT_EQ(net.calls[1], "url https://h/v/pkg.zip [] 84000000");
  EXPECT_EQ(net.openHandles(), 0);
  EXPECT_EQ(wc.LastFile(), "C:\\T\\pkg.zip");
  EXPECT_GE(pumps, 3);  // before the request, after it, and once at the end
  noPartFiles();
}

TEST_F(Motor, TheQueueIsServicedWhileBlocksArriveButNotForEveryBlock) {
  net.urls["https://h/big.zip"].body = std::string(4096 * 40, 'x');
  int progress = 0;
  wc.OnCopyProgress = [&](TFileTransfer&, int, uint32_t, uint32_t) {
    ++progress;
    clock.ticks += 2;  // 2 ms per block
  };
  add("https://h/big.zip");
  wc.Execute();
  EXPECT_EQ(progress, 41);
  // 82 ms of blocks: about one service every 10 ms, plus the three around the request and the run.
  EXPECT_GE(pumps, 3 + 7);
  EXPECT_LE(pumps, 3 + 9);
}

TEST_F(Motor, ProxyTimeoutsCredentialsAndKeepAlive) {
  wc.Proxy = "10.0.0.5:3128";
  wc.ProxyUserID = "ana";
  wc.ProxyPassword = "s3c";
  wc.Timeout = 30;
  wc.HTTPKeepAliveAuthentication = true;
  net.urls["http://ana:s3c@h/v/a.txt"].body = "A";
  net.urls["https://h/v/b.txt"].body = "B";
  add("http://h/v/a.txt");
  TFileTransferItem& b = add("https://h/v/b.txt");
  b.HTTPUserID = "Aladdin";
  b.HTTPPassword = "open sesame";
  wc.Execute();
  std::vector<std::string> want = {"open FileTransfer 3 10.0.0.5:3128", "option 2 30000", "option 5 30000",
                                   "option 6 30000", "url http://ana:s3c@h/v/a.txt [] 84400000"};
  ASSERT_GE(net.calls.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(net.calls.begin(), net.calls.begin() + 5), want);
  EXPECT_NE(std::find(net.calls.begin(), net.calls.end(),
                      "url https://h/v/b.txt [Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n] 84400000"),
            net.calls.end());
  EXPECT_EQ(files.content("C:\\T\\a.txt"), "A");  // named after the URL's last segment
  EXPECT_EQ(files.content("C:\\T\\b.txt"), "B");

  // Without a password nothing is rewritten, and no time-out is set for 0.
  net.calls.clear();
  wc.ProxyPassword = "";
  wc.Timeout = 0;
  wc.Items.Clear();
  add("http://h/v/a.txt");
  wc.Execute();
  ASSERT_EQ(net.calls.size(), 3u);
  EXPECT_EQ(net.calls[1], "url http://h/v/a.txt [] 84400000");
}

TEST_F(Motor, HttpErrorLeavesTheOldFileAndReportsTheStatus) {
  files.put("C:\\T\\pkg.zip", "old");
  net.urls["https://h/pkg.zip"].status = 404;
  net.urls["https://h/gone.zip"];  // no such host/URL in the fake: not found
  add("https://h/pkg.zip");
  add("https://h/missing.zip");
  wc.Execute();
  std::vector<std::string> want = {"start 0",
                                   "error 404",
                                   "errorinfo 404 Returned http error code 404",
                                   "done 0",
                                   "start 1",
                                   "notfound https://h/missing.zip",
                                   "done 1",
                                   "copydone"};
  EXPECT_EQ(events, want);
  EXPECT_EQ(files.content("C:\\T\\pkg.zip"), "old");
  EXPECT_FALSE(files.has("C:\\T\\missing.zip"));
  EXPECT_FALSE(wc.Items[0].Success);
  EXPECT_EQ(net.openHandles(), 0);
  noPartFiles();
}

TEST_F(Motor, IncompleteTransfersNeverReplaceTheTarget) {
  files.put("C:\\T\\cut.zip", "old");
  FakeResponse& cut = net.urls["https://h/cut.zip"];
  cut.body = std::string(5000, 'c');
  cut.announced = 9000;  // the server closed early
  FakeResponse& broken = net.urls["https://h/broken.zip"];
  broken.body = std::string(5000, 'b');
  broken.announceLength = false;
  broken.failAtEnd = true;  // the connection was reset
  add("https://h/cut.zip");
  add("https://h/broken.zip");
  wc.Execute();
  // Neither server offers ranges: each file starts over once, is cut again, and fails quietly.
  std::vector<std::string> want = {"start 0",
                                   "progress 1 4096 9000",
                                   "progress 1 5000 9000",
                                   "progress 1 5000 9000",
                                   "progress 1 4096 9000",
                                   "progress 1 5000 9000",
                                   "progress 1 5000 9000",
                                   "done 0",
                                   "start 1",
                                   "progress 2 4096 0",
                                   "progress 2 5000 0",
                                   "progress 2 4096 0",
                                   "progress 2 5000 0",
                                   "done 1",
                                   "copydone"};
  EXPECT_EQ(events, want);
  EXPECT_EQ(files.content("C:\\T\\cut.zip"), "old");
  EXPECT_FALSE(files.has("C:\\T\\broken.zip"));
  EXPECT_FALSE(wc.Items[0].Success);
  EXPECT_FALSE(wc.Items[1].Success);
  noPartFiles();
}

TEST_F(Motor, NoLengthAndEmptyBodies) {
  FakeResponse& nolen = net.urls["https://h/n.txt"];
  nolen.body = std::string(6000, 'n');
  nolen.announceLength = false;
  net.urls["https://h/e.txt"];
  files.put("C:\\T\\e.txt", "old");
  add("https://h/n.txt");
  add("https://h/e.txt");
  wc.Execute();
  std::vector<std::string> want = {"start 0", "progress 1 4096 0", "progress 1 6000 0", "progress 1 6000 0",
                                   "done 0",  "start 1",           "progress 2 0 0",    "done 1",
                                   "copydone"};
  EXPECT_EQ(events, want);
  EXPECT_EQ(files.content("C:\\T\\n.txt"), std::string(6000, 'n'));
  EXPECT_TRUE(wc.Items[0].Success);
  // An empty answer is a complete one: the target becomes empty, but the item did not deliver data.
  EXPECT_TRUE(files.has("C:\\T\\e.txt"));
  EXPECT_EQ(files.content("C:\\T\\e.txt"), "");
  EXPECT_FALSE(wc.Items[1].Success);
}

TEST_F(Motor, TargetRules) {
  net.urls["https://h/v/a.zip"].body = "new";
  net.urls["https://h/v/"].body = "dir";
  files.put("C:\\T\\a.zip", "old");
  files.put("C:\\T\\a(1).zip", "older");

  std::vector<std::string> asked;
  wc.OnCopyOverWrite = [&](TFileTransfer&, const std::string& f, bool& allow) {
    asked.push_back(f);
    EXPECT_TRUE(allow);
    allow = false;
  };
  add("https://h/v/a.zip", "C:\\T\\");
  wc.Execute();
  EXPECT_EQ(asked, std::vector<std::string>{"C:\\T\\a.zip"});
  EXPECT_EQ(files.content("C:\\T\\a.zip"), "old");
  EXPECT_FALSE(wc.Items[0].Success);

  wc.OnCopyOverWrite = nullptr;
  wc.CreateUniqueFilenames = true;
  wc.Execute();
  EXPECT_EQ(files.content("C:\\T\\a.zip"), "old");
  EXPECT_EQ(files.content("C:\\T\\a(2).zip"), "new");
  EXPECT_EQ(wc.LastFile(), "C:\\T\\a(2).zip");

  wc.CreateUniqueFilenames = false;
  wc.Items[0].TargetDir = "C:\\T\\nueva\\sub";  // missing folders are made
  wc.Items[0].TargetFilename = "b.bin";
  wc.Execute();
  EXPECT_EQ(files.content("C:\\T\\nueva\\sub\\b.bin"), "new");

  events.clear();
  wc.Items.Clear();
  add("https://h/v/");  // no name: the folder itself cannot be created as a file
  wc.Execute();
  EXPECT_EQ(events[1], "error 3");
  EXPECT_EQ(events[2], "errorinfo 3 Cannot create file C:\\T\\");
  noPartFiles();
}

TEST_F(Motor, UnwritableFolderGivesErrorThree) {
  net.urls["https://h/a.zip"].body = "x";
  files.put("C:\\R\\a.zip", "ro", true);  // read-only target
  add("https://h/a.zip", "C:\\R");
  wc.Execute();
  // The temporary file can be written beside it, but it cannot replace the read-only target.
  EXPECT_NE(std::find(events.begin(), events.end(), "errorinfo 3 Cannot create file C:\\R\\a.zip"), events.end());
  EXPECT_EQ(files.content("C:\\R\\a.zip"), "ro");
  noPartFiles();
}

TEST_F(Motor, InactiveItemsAreSkippedAndNotCounted) {
  net.urls["https://h/b.txt"].body = "b";
  add("https://h/a.txt").Active = false;
  add("https://h/b.txt");
  wc.Execute();
  std::vector<std::string> want = {"start 1", "progress 1 1 1", "progress 1 1 1", "done 1", "copydone"};
  EXPECT_EQ(events, want);

  events.clear();
  net.calls.clear();
  wc.Items.Clear();
  add("https://h/b.txt").Active = false;
  wc.Execute();
  EXPECT_EQ(events, std::vector<std::string>{"copydone"});
  EXPECT_TRUE(net.calls.empty());  // no Internet handle for a run with nothing to fetch
}

TEST_F(Motor, CancelStopsTheRunAndRemovesThePartialFile) {
  net.urls["https://h/a.zip"].body = std::string(20000, 'a');
  net.urls["https://h/b.zip"].body = "b";
  files.put("C:\\T\\a.zip", "old");
  bool cancelled = false;
  wc.OnCopyCancel = [&](TFileTransfer&) { cancelled = true; };
  wc.OnCopyProgress = [&](TFileTransfer& s, int, uint32_t size, uint32_t) {
    if (size >= 8192) s.Cancel();
  };
  add("https://h/a.zip");
  add("https://h/b.zip");
  wc.Execute();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(events, (std::vector<std::string>{"start 0", "copydone"}));
  EXPECT_TRUE(wc.Items[0].Cancelled);
  EXPECT_FALSE(wc.Items[0].Success);
  EXPECT_EQ(files.content("C:\\T\\a.zip"), "old");
  EXPECT_FALSE(files.has("C:\\T\\b.zip"));
  EXPECT_EQ(net.openHandles(), 0);
  noPartFiles();
}

TEST_F(Motor, AHandlerErrorOrAFailedWriteEndsTheRunQuietly) {
  net.urls["https://h/a.zip"].body = std::string(20000, 'a');
  net.urls["https://h/b.zip"].body = "b";
  add("https://h/a.zip");
  add("https://h/b.zip");
  wc.OnCopyProgress = [](TFileTransfer&, int, uint32_t size, uint32_t) {
    if (size > 4096) throw std::runtime_error("handler");
  };
  EXPECT_NO_THROW(wc.Execute());
  EXPECT_EQ(events, std::vector<std::string>{"start 0"});
  EXPECT_FALSE(files.has("C:\\T\\b.zip"));
  EXPECT_EQ(net.openHandles(), 0);
  noPartFiles();

  // The disk refuses the data mid-file (the fake loses the file under the writer).
  events.clear();
  wc.OnCopyProgress = [this](TFileTransfer&, int, uint32_t, uint32_t) { files.deleteFile("C:\\T\\a.zip.part"); };
  wc.Execute();
  EXPECT_EQ(events, std::vector<std::string>{"start 0"});
  EXPECT_FALSE(files.has("C:\\T\\a.zip"));
  EXPECT_FALSE(wc.Running());
}

TEST_F(Motor, NewerOnlyAndLoginRetry) {
  FakeResponse& r = net.urls["https://h/a.zip"];
  r.body = "a";
  r.hasDate = true;
  r.lastModified = LocalTime{2024, 5, 1, 12, 0, 0, 0};
  TFileTransferItem& it = add("https://h/a.zip");
  it.CopyNewerOnly = true;
  it.FileDate = aFechaHora(LocalTime{2024, 6, 1, 0, 0, 0, 0});
  std::string noNew;
  wc.OnNoNewFileFound = [&](TFileTransfer&, const std::string& f, TDateTime, TDateTime) { noNew = f; };
  wc.Execute();
  EXPECT_TRUE(it.NotNewer);
  EXPECT_EQ(noNew, "C:\\T\\a.zip");
  EXPECT_FALSE(files.has("C:\\T\\a.zip"));
  EXPECT_DOUBLE_EQ(it.Date, aFechaHora(r.lastModified));
  EXPECT_DOUBLE_EQ(aFechaHora(LocalTime{1899, 12, 31, 12, 0, 0, 0}), 1.5);

  it.FileDate = aFechaHora(LocalTime{2024, 4, 1, 0, 0, 0, 0});
  wc.Execute();
  EXPECT_FALSE(it.NotNewer);
  EXPECT_TRUE(it.Success);

  // A 401 with automatic authentication asks once and repeats the request with the answer.
  r.status = 401;
  it.CopyNewerOnly = false;
  it.Authenticate = taAuto;
  std::string caption;
  wc.LoginPrompt = [&](TFileTransfer&, const std::string& c, std::string& u, std::string& p) {
    caption = c;
    u = "ana";
    p = "x";
    net.urls["https://h/a.zip"].status = 200;
    return true;
  };
  net.calls.clear();
  wc.Execute();
  EXPECT_EQ(caption, "Connect to h");
  EXPECT_TRUE(it.Success);
  EXPECT_NE(std::find(net.calls.begin(), net.calls.end(), "url https://h/a.zip [Authorization: Basic YW5hOng=\r\n\r\n] 84000000"),
            net.calls.end());

  // A server that refuses every login: a bounded number of them, then its 401 is the outcome.
  int logins = 0;
  wc.LoginPrompt = [&](TFileTransfer&, const std::string&, std::string&, std::string&) { return ++logins < 100; };
  r.status = 401;
  events.clear();
  wc.Execute();
  EXPECT_EQ(logins, kPreguntasCredenciales);
  EXPECT_FALSE(it.Success);
  EXPECT_NE(std::find(events.begin(), events.end(), "error 401"), events.end());
}

// --- the form poster

namespace {

struct Poster : ::testing::Test {
  FakeInternet net;
  FakeUi ui;
  TFormPoster wp{net, ui, [this] { ui.processMessages(); }};
  std::vector<std::pair<std::string, int>> errors;
  void SetUp() override {
    wp.Server = "www.example.com";
    wp.Action = "includes/kvt_instalacion.php";
    net.messages[12029] = "No se puede establecer una conexi\xF3n con el servidor\r\n";
    net.messages[12003] = "Error extendido\r\n";
  }
  void onError() {
    wp.OnError = [this](TFormPoster&, const std::string& t, int c) { errors.push_back({t, c}); };
  }
  void add(const std::string& n, const std::string& v) {
    TFormPosterItem& it = wp.Items.Add();
    it.Name = n;
    it.Value = v;
  }
};

}  // namespace

TEST_F(Poster, BodyEncodesOnlySpaces) {
  EXPECT_EQ(TFormPoster::Cuerpo(wp.Items), "");
  add("empresa", "Mi Empresa S.L.");
  add("nota", "a+b&c=d 100%");
  add("vacio", "");
  add("lineas", "uno\r\ndos \xF1");
  EXPECT_EQ(TFormPoster::Cuerpo(wp.Items), "empresa=Mi+Empresa+S.L.&nota=a+b&c=d+100%&vacio=&lineas=uno\r\ndos+\xF1");
  TFormPosterItems copia;
  copia = wp.Items;
  wp.Items.Clear();
  EXPECT_EQ(copia.Count(), 4);
}

TEST_F(Poster, TlsOn443WithRelaxedChecksAndTheAnswerRead) {
  wp.Port = 443;
  wp.TimeOut = 30;
  add("a", "1 2");
  net.answer = std::string(5000, 'r');
  EXPECT_TRUE(wp.Execute());
  ASSERT_EQ(net.posts.size(), 1u);
  const auto& p = net.posts[0];
  EXPECT_EQ(p.server, "www.example.com");
  EXPECT_EQ(p.port, 443);
  EXPECT_EQ(p.verb, "POST");
  EXPECT_EQ(p.object, "includes/kvt_instalacion.php");
  EXPECT_EQ(p.flags, 0x00803000u);
  EXPECT_EQ(p.headers, "Content-Type: application/x-www-form-urlencoded");
  EXPECT_EQ(p.body, "a=1+2");
  EXPECT_EQ(net.securityFlags, 0x180u);
  EXPECT_EQ(wp.Response(), net.answer);
  EXPECT_EQ(net.calls[0], "open FormPoster 0 ");
  EXPECT_EQ(net.calls[1], "option 2 30");  // milliseconds as given
  EXPECT_EQ(net.calls[3], "option 6 30");
  EXPECT_GE(ui.pumps, 3);
  EXPECT_EQ(net.openHandles(), 0);
  // Request, connection and session are closed in that order.
  std::vector<std::string> tail(net.calls.end() - 3, net.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"close post", "close connection", "close session"}));
}

TEST_F(Poster, PortZeroIsPlainHttpOn80AndNoWaitMeansFalse) {
  EXPECT_TRUE(wp.Execute());
  EXPECT_EQ(net.posts[0].port, 80);
  EXPECT_EQ(net.posts[0].flags, 0u);
  EXPECT_EQ(net.posts[0].body, "");
  EXPECT_EQ(net.securityFlags, 0x80u);
  wp.Port = 8443;
  wp.WaitResponse = false;
  net.answer = "ignored";
  EXPECT_FALSE(wp.Execute());
  EXPECT_TRUE(net.posts[1].sent);
  EXPECT_EQ(net.posts[1].flags, 0u);
  EXPECT_EQ(wp.Response(), "");
}

TEST_F(Poster, FailuresAreReportedWithTheSystemText) {
  onError();
  net.sendFails = true;
  EXPECT_FALSE(wp.Execute());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, "No se puede establecer una conexi\xF3n con el servidor");
  EXPECT_EQ(errors[0].second, 12029);
  EXPECT_EQ(net.openHandles(), 0);

  // The extended error shows the server's own text; with none, nothing is reported.
  errors.clear();
  net.failCode = 12003;
  net.responseInfo = "550 Acceso denegado";
  EXPECT_FALSE(wp.Execute());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, "550 Acceso denegado");
  net.responseInfo = "";
  EXPECT_FALSE(wp.Execute());
  EXPECT_EQ(errors.size(), 1u);

  // A failed read of the answer is not reported.
  net.sendFails = false;
  net.readFails = true;
  EXPECT_FALSE(wp.Execute());
  EXPECT_EQ(errors.size(), 1u);

  // Security flags that cannot be read are reported and the post goes on.
  net.readFails = false;
  net.failCode = 12029;
  net.queryOptionFails = true;
  wp.Port = 443;
  EXPECT_TRUE(wp.Execute());
  EXPECT_EQ(errors.size(), 2u);

  // Long texts are cut to the report's buffer.
  net.messages[12029] = std::string(3000, 'x');
  net.connectFails = true;
  EXPECT_FALSE(wp.Execute());
  EXPECT_EQ(errors.back().first.size(), 1024u);
}

TEST_F(Poster, WithoutAHandlerTheErrorGoesToAMessageBox) {
  net.openFails = true;
  EXPECT_FALSE(wp.Execute());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "No se puede establecer una conexi\xF3n con el servidor");
  EXPECT_EQ(ui.boxes[0].icon, MessageIcon::Error);
  // A code outside the Internet library's table shows the system's text, never an empty box;
  // a library code its table lacks shows its number.
  net.failCode = 5;
  net.systemMessages[5] = "Acceso denegado";
  EXPECT_FALSE(wp.Execute());
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, "Acceso denegado");
  net.failCode = 12157;
  EXPECT_FALSE(wp.Execute());
  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes[2].text, "Internet error 12157");
  net.failCode = 0;  // a failure that left no error code shows nothing
  EXPECT_FALSE(wp.Execute());
  EXPECT_EQ(ui.boxes.size(), 3u);
}
