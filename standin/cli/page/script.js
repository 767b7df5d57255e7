(function () {
  'use strict';
  var all = function (selector, root) { return Array.prototype.slice.call((root || document).querySelectorAll(selector)); };
  var collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

  // ---- sorting: a table's own body, or (data-sorts) the bodies of the tables named
  function valueOf(row, column, numeric) {
    var cell = row.cells[column];
    var text = cell ? (cell.getAttribute('data-v') || cell.textContent) : '';
    return numeric ? (parseFloat(text.replace(/,/g, '')) || 0) : text;
  }
  all('th[data-sort]').forEach(function (th) {
    var button = th.querySelector('button');
    button.addEventListener('click', function () {
      var table = th.closest('table');
      var numeric = th.getAttribute('data-sort') === 'num';
      var now = th.getAttribute('aria-sort');
      var descending = now ? now === 'ascending' : numeric;
      all('th[aria-sort]', table).forEach(function (other) { other.removeAttribute('aria-sort'); });
      th.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
      var bodies = table.getAttribute('data-sorts') ? all(table.getAttribute('data-sorts')).map(function (t) { return t.tBodies[0]; }) : [table.tBodies[0]];
      var column = th.cellIndex;
      bodies.forEach(function (body) {
        var rows = Array.prototype.slice.call(body.rows).map(function (row, i) { return [valueOf(row, column, numeric), i, row]; });
        rows.sort(function (a, b) {
          var order = numeric ? a[0] - b[0] : collator.compare(a[0], b[0]);
          return (descending ? -order : order) || a[1] - b[1];
        });
        var fragment = document.createDocumentFragment();
        rows.forEach(function (r) { fragment.appendChild(r[2]); });
        body.appendChild(fragment);
      });
    });
  });

  // ---- filtering by scene path, plug-in id (or part of one) or name: the
  // scenes that match, and every table, count and folder from those alone
  var input = document.getElementById('filter');
  var shown = document.getElementById('shown');
  var toolbar = document.querySelector('.toolbar');
  if (!input) return;
  toolbar.hidden = false;
  var number = function (n) { return n.toLocaleString('en-US'); };
  function scenesOf(selector) {
    return all(selector).map(function (el) {
      var counts = {};
      (el.getAttribute('data-counts') || '').split(' ').forEach(function (pair) {
        var at = pair.indexOf(':');
        if (at > 0) counts[pair.slice(0, at)] = parseInt(pair.slice(at + 1), 10);
      });
      return { el: el, path: (el.getAttribute('data-path') || '').toLowerCase(), ids: (el.getAttribute('data-ids') || '').split(' '),
        names: (el.getAttribute('data-names') || '').toLowerCase(), counts: counts };
    });
  }
  var rows = scenesOf('#matrix tr[data-ids]');
  var sections = scenesOf('#scenes details[data-ids]');
  var folders = all('#matrix details.folder').map(function (el) {
    var count = el.querySelector('summary .cnt');
    return { el: el, count: count, text: count.textContent, rows: el.querySelectorAll('tr[data-ids]').length };
  });
  var plugins = all('#plugins tbody tr').map(function (el) {
    var cells = [el.cells[3], el.cells[4]];
    return { el: el, id: el.getAttribute('data-id'), cells: cells,
      text: (el.cells[0].textContent + '\n' + el.cells[2].textContent).toLowerCase(),
      whole: cells.map(function (c) { return [c.textContent, c.getAttribute('data-v')]; }) };
  });
  var others = all('[data-filter-hide]');
  function apply() {
    var query = input.value.trim().toLowerCase();
    // The plug-ins the text names: by id, part of one, or the name its nodes carry.
    var named = {};
    plugins.forEach(function (p) { if (query && p.text.indexOf(query) >= 0) named[p.id] = true; });
    var matches = function (scene) {
      return !query || scene.path.indexOf(query) >= 0 || scene.names.indexOf(query) >= 0 ||
        scene.ids.some(function (id) { return named[id]; });
    };
    var sums = {}, count = 0;
    rows.forEach(function (row) {
      var on = matches(row);
      row.el.hidden = !on;
      if (!on) return;
      count++;
      Object.keys(row.counts).forEach(function (id) {
        var sum = sums[id] || (sums[id] = { scenes: 0, nodes: 0 });
        sum.scenes++;
        sum.nodes += row.counts[id];
      });
    });
    sections.forEach(function (s) { s.el.hidden = !matches(s); });
    folders.forEach(function (folder) {
      var visible = folder.el.querySelectorAll('tr[data-ids]:not([hidden])').length;
      folder.el.hidden = query !== '' && visible === 0;
      folder.count.textContent = query ? number(visible) + ' of ' + number(folder.rows) + ' scenes with missing plug-ins match' : folder.text;
      if (query && visible > 0 && count <= 300) folder.el.open = true;
    });
    plugins.forEach(function (p) {
      var sum = sums[p.id];
      p.el.hidden = query !== '' && !sum;
      [sum ? sum.scenes : 0, sum ? sum.nodes : 0].forEach(function (n, k) {
        p.cells[k].textContent = query ? number(n) : p.whole[k][0];
        p.cells[k].setAttribute('data-v', query ? String(n) : p.whole[k][1]);
      });
    });
    others.forEach(function (el) { el.hidden = query !== ''; });
    shown.textContent = query ? number(count) + ' of ' + number(rows.length) + ' scenes with missing plug-ins match' : '';
  }
  var timer = 0;
  input.addEventListener('input', function () { clearTimeout(timer); timer = setTimeout(apply, 120); });
  input.addEventListener('keydown', function (e) { if (e.key === 'Enter') { clearTimeout(timer); apply(); } });

  // ---- a link to a scene opens its section
  function openTarget() {
    var target = location.hash && document.getElementById(decodeURIComponent(location.hash.slice(1)));
    if (target && target.tagName === 'DETAILS') target.open = true;
  }
  window.addEventListener('hashchange', openTarget);
  openTarget();
})();
