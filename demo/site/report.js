// Tells the demo server what this page saw, one JSON line per report, when
// the server was started with --report-log (the end-to-end tests read that
// file). Reports are sent one after another so they arrive in the order they
// were made; a server without a report log simply refuses them.
(function () {
  "use strict";
  let queue = Promise.resolve();
  window.kevoReport = function (report) {
    if (location.protocol !== "http:" && location.protocol !== "https:") return;
    const line = JSON.stringify(report);
    queue = queue
      .then(() =>
        fetch("/report", {
          method: "POST",
          headers: { "Content-Type": "text/plain;charset=utf-8" },
          body: line,
          keepalive: true,
        }),
      )
      .catch(() => {});
  };
})();
