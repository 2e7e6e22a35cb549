// Viewer runtime of the web album. The album build appends ingrandisci() and writeArticle() to
// this file. Pictures are numbered from 1; arrNews (picdata.js) holds one record per picture.

// 1 while the show runs, 2 while it stands: the state picture "other/play1.gif" / "play2.gif".
var img = 2;
var showTimer = null;
var showPos = 0;
var showEnd = 0;

// True when the browser can write the viewer page itself.
function ihtmlGetSupported() {
  return (typeof document.getElementById != "undefined");
}

function showInterval(interval) {
  var ms = parseInt(interval, 10);
  if (isNaN(ms) || ms < 1000) ms = 6000;
  return ms;
}

function showPicture(k) {
  var layer = document.getElementById("newsLayer");
  if (!layer || typeof arrNews == "undefined" || k < 1 || k > arrNews.length) return;
  layer.innerHTML = writeArticle(k - 1);
  layer.style.visibility = "visible";
}

function showStep(interval) {
  showPicture(showPos);
  if (showPos >= showEnd) {
    img = 2;
    showTimer = null;
    showPicture(showPos);
    return;
  }
  showPos++;
  showTimer = setTimeout(function () { showStep(interval); }, interval);
}

// Shows the pictures from..to one after the other, interval milliseconds apart.
function runPage(from, to, interval) {
  if (showTimer) clearTimeout(showTimer);
  showTimer = null;
  showPos = from;
  showEnd = to;
  img = (to > from) ? 1 : 2;
  showStep(showInterval(interval));
}

// Stops the show on picture from.
function ferma(from, to, interval) {
  if (showTimer) clearTimeout(showTimer);
  showTimer = null;
  img = 2;
  showPos = from;
  showEnd = from;
  showPicture(from);
}

