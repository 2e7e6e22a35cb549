#pragma once
// The browser's shell processor (file operations on thumbs) and print processor (thumbnail
// sheets). Each belongs to one browser and works on its thumbs.
class TThumbsBrowser;

class TThumbsBrowserShellProcessor {
 public:
  explicit TThumbsBrowserShellProcessor(TThumbsBrowser* Owner) : Browser(Owner) {}
  TThumbsBrowser* Browser;
};

class TThumbsBrowserPrintProcessor {
 public:
  explicit TThumbsBrowserPrintProcessor(TThumbsBrowser* Owner) : Browser(Owner) {}
  TThumbsBrowser* Browser;
};
