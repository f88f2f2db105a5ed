// Live Sidekar event page of the local preview service.
// Everything here is driven by events (load, file choice, status events, clicks): no timers,
// so tests can drive the page step by step. Outside text is only ever set as textContent.
'use strict';
(() => {
  const LIMITS = Object.freeze({
    tracks: 20000, id: 100, title: 120, artist: 100, fileBytes: 32 * 1024 * 1024, shown: 100,
  });
  const DETAIL_KEYS = ['source', 'deckCount', 'eventId', 'catalogKey', 'status', 'trackId',
    'deck', 'note', 'observedAt', 'followKind', 'audibleConfirmed'];
  const STATUS_LABELS = {
    playing: 'En lecture', paused: 'En pause', reading: 'Lecture des platines…',
    ambiguous: 'Plusieurs titres possibles', unavailable: 'Lecture indisponible', idle: 'En veille',
  };
  const FOLLOW_LABELS = {
    audible: 'platine audible', 'sync-master': 'platine MASTER', manual: 'platine choisie',
  };

  const body = document.body;
  const paired = body.dataset.mode === 'event';
  const eventId = body.dataset.eventId || 'demo';
  const state = { tracks: [], byId: new Map(), catalogKey: '', lastTrackId: null };

  const el = (id) => document.getElementById(id);
  const setText = (id, text) => { const node = el(id); if (node) node.textContent = text; };
  const bump = (key) => { body.dataset[key] = String(Number(body.dataset[key] || 0) + 1); };
  const servicePath = (path) => `${path}?event=${encodeURIComponent(eventId)}`;

  const segmenter = typeof Intl === 'object' && Intl.Segmenter
    ? new Intl.Segmenter('fr', { granularity: 'grapheme' }) : null;
  const graphemes = (text) => (segmenter
    ? Array.from(segmenter.segment(text), (part) => part.segment) : Array.from(text));
  const clip = (text, max) => {
    const parts = graphemes(text);
    return parts.length <= max ? text : parts.slice(0, max).join('').trim();
  };
  // One line of plain text: control characters become spaces, runs of spaces collapse.
  const clean = (value) => String(value == null ? '' : value)
    .replace(/[\u0000-\u001f\u007f]+/g, ' ').replace(/\s+/g, ' ').trim();

  function bridge() {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers.zixBridge;
    return handler && typeof handler.postMessage === 'function' ? handler : null;
  }

  // ---- Catalog -------------------------------------------------------------------------

  function showCatalog() {
    const list = el('sidekar-catalog-list');
    list.replaceChildren(...state.tracks.slice(0, LIMITS.shown).map((track) => {
      const item = document.createElement('li');
      item.textContent = `${track.title} — ${track.artist}`;
      return item;
    }));
    const more = state.tracks.length - LIMITS.shown;
    setText('sidekar-catalog-more', more > 0 ? `… et ${more} autres titres` : '');
  }

  function postCatalog() {
    const count = state.tracks.length;
    const handler = bridge();
    if (!handler) {
      body.dataset.catalogState = 'local';
      setText('sidekar-catalog-line',
        `Navigateur sans Zadoze : catalogue affiché ici seulement · ${count} titres`);
      return;
    }
    try {
      handler.postMessage({
        type: 'catalog', eventId, catalogKey: state.catalogKey,
        tracks: state.tracks.map(({ id, title, artist }) => ({ id, title, artist })),
      });
      body.dataset.catalogState = 'posted';
      bump('catalogPosts');
      setText('sidekar-catalog-line', `Catalogue envoyé au Zadoze · ${count} titres`);
    } catch (error) {
      body.dataset.catalogState = 'error';
      setText('sidekar-catalog-line', `Envoi du catalogue impossible : ${error}`);
    }
  }

  function useCatalog(tracks, catalogKey) {
    state.tracks = tracks;
    state.byId = new Map(tracks.map((track) => [track.id, track]));
    state.catalogKey = catalogKey;
    showCatalog();
    postCatalog();
  }

  function catalogKeyOf(prefix, tracks) {
    let hash = 0x811c9dc5; // FNV-1a over the ids, titles and artists
    for (const track of tracks) {
      for (const text of [track.id, track.title, track.artist]) {
        for (let i = 0; i < text.length; i += 1) {
          hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193) >>> 0;
        }
        hash = Math.imul(hash ^ 0x1f, 0x01000193) >>> 0;
      }
    }
    return `${prefix}-${hash.toString(16).padStart(8, '0')}-${tracks.length}`;
  }

  // Rows of {id, title, artist} become catalog tracks: cut to the panel's limits, unique
  // ids (a missing or too long id gets "import-N"), rows without title or artist skipped.
  function tracksFrom(rows) {
    const tracks = [];
    const seen = new Set();
    let skipped = 0;
    let generated = 0;
    for (const row of rows) {
      const title = clip(clean(row.title), LIMITS.title);
      const artist = clip(clean(row.artist), LIMITS.artist);
      let id = clean(row.id);
      if (!title || !artist || tracks.length >= LIMITS.tracks) { skipped += 1; continue; }
      if (!id || graphemes(id).length > LIMITS.id) {
        do { generated += 1; id = `import-${generated}`; } while (seen.has(id));
      }
      if (seen.has(id)) { skipped += 1; continue; }
      seen.add(id);
      tracks.push({ id, title, artist });
    }
    return { tracks, skipped };
  }

  // ---- Library files -------------------------------------------------------------------

  const COLUMN_NAMES = {
    id: ['id', 'trackid', 'track id', 'track_id'],
    title: ['title', 'titre', 'track title', 'name', 'nom', 'morceau'],
    artist: ['artist', 'artiste', 'artists', 'artistes', 'interprète', 'interprete'],
  };

  function splitRows(text, delimiter) {
    const rows = [];
    let row = [''];
    let quoted = false;
    for (let i = 0; i < text.length; i += 1) {
      const c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') { row[row.length - 1] += '"'; i += 1; }
        else if (c === '"') quoted = false;
        else row[row.length - 1] += c;
      } else if (c === '"') quoted = true;
      else if (c === delimiter) row.push('');
      else if (c === '\n' || c === '\r') {
        if (c === '\r' && text[i + 1] === '\n') i += 1;
        rows.push(row);
        row = [''];
      } else row[row.length - 1] += c;
    }
    rows.push(row);
    return rows.filter((r) => r.length > 1 || r[0].trim() !== '');
  }

  // A table whose header names a title and an artist column; null when it has none.
  function fromTable(text, delimiter) {
    const [header, ...rows] = splitRows(text, delimiter);
    if (!header) return null;
    const names = header.map((name) => clean(name).toLowerCase());
    const column = (key) => names.findIndex((name) => COLUMN_NAMES[key].includes(name));
    const id = column('id');
    const title = column('title');
    const artist = column('artist');
    if (title < 0 || artist < 0) return null;
    return rows.map((r) => ({ id: id >= 0 ? r[id] : '', title: r[title], artist: r[artist] }));
  }

  // One "Artiste - Titre" per line, with an optional leading number ("01. ").
  function fromLines(text) {
    return text.split(/\r\n|\r|\n/).filter((line) => line.trim() !== '')
      .map((line) => line.replace(/^\s*\d+[.)]\s+/, ''))
      .map((line) => /^(.+?)\s+[-–—]\s+(.+)$/.exec(line))
      .map((m) => (m ? { id: '', artist: m[1], title: m[2] } : { id: '', title: '', artist: '' }));
  }

  // rekordbox XML (TRACK Name/Artist), Traktor NML (ENTRY TITLE/ARTIST), or any element
  // with title and artist child elements.
  function fromXml(text) {
    const doc = new DOMParser().parseFromString(text, 'application/xml');
    if (doc.getElementsByTagName('parsererror').length) throw new Error('XML illisible');
    const attr = (node, names) => {
      for (const name of names) if (node.hasAttribute(name)) return node.getAttribute(name);
      return null;
    };
    const child = (node, name) => Array.from(node.children)
      .find((c) => c.localName.toLowerCase() === name);
    const rows = [];
    for (const node of doc.getElementsByTagName('*')) {
      const title = attr(node, ['Name', 'TITLE', 'Title', 'title']);
      const artist = attr(node, ['Artist', 'ARTIST', 'artist']);
      if (title !== null && artist !== null) {
        rows.push({ id: attr(node, ['TrackID', 'id', 'ID']) || '', title, artist });
        continue;
      }
      const titleNode = child(node, 'title');
      const artistNode = child(node, 'artist');
      if (titleNode && artistNode) {
        const idNode = child(node, 'id');
        rows.push({ id: idNode ? idNode.textContent : '', title: titleNode.textContent,
          artist: artistNode.textContent });
      }
    }
    return rows;
  }

  function parseLibrary(name, text) {
    const lower = name.toLowerCase();
    const start = text.replace(/^\ufeff/, '').trimStart();
    if (lower.endsWith('.xml') || lower.endsWith('.nml') || start.startsWith('<')) {
      return fromXml(start);
    }
    const firstLine = start.split(/\r\n|\r|\n/, 1)[0] || '';
    const delimiter = lower.endsWith('.tsv') || firstLine.includes('\t') ? '\t'
      : firstLine.split(';').length > firstLine.split(',').length ? ';' : ',';
    return fromTable(start, delimiter) || fromLines(start);
  }

  // UTF-8 unless a byte order mark says UTF-16 (rekordbox's text export); bytes that are not
  // UTF-8 are read as Windows-1252.
  function decode(buffer) {
    const bytes = new Uint8Array(buffer);
    if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
    if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes);
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (error) {
      return new TextDecoder('windows-1252').decode(bytes);
    }
  }

  async function uploadLibrary(tracks) {
    const response = await fetch(servicePath('/api/live-sidekar-library'), {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ tracks }),
    });
    const answer = await response.json().catch(() => ({}));
    if (!response.ok) throw new Error(answer.error || `HTTP ${response.status}`);
    return answer.catalogKey;
  }

  async function importLibrary(name, text) {
    body.dataset.libraryState = 'reading';
    let result;
    try {
      result = tracksFrom(parseLibrary(String(name), String(text)));
    } catch (error) {
      body.dataset.libraryState = 'error';
      setText('sidekar-library-line', `Fichier illisible : ${error.message}`);
      return 0;
    }
    if (!result.tracks.length) {
      body.dataset.libraryState = 'empty';
      setText('sidekar-library-line', `Aucun titre reconnu dans ${name}.`);
      return 0;
    }
    let key = catalogKeyOf('import', result.tracks);
    let saved = '';
    if (paired) {
      try {
        key = await uploadLibrary(result.tracks);
        saved = ' · enregistrée pour l’événement';
      } catch (error) {
        saved = ` · non enregistrée sur le service (${error.message})`;
      }
    }
    useCatalog(result.tracks, key);
    const skipped = result.skipped ? ` (${result.skipped} ligne(s) ignorée(s))` : '';
    setText('sidekar-library-line',
      `Bibliothèque importée : ${result.tracks.length} titres${skipped} · ${name}${saved}`);
    body.dataset.libraryState = 'imported';
    return result.tracks.length;
  }

  async function importFile(file) {
    if (file.size > LIMITS.fileBytes) {
      body.dataset.libraryState = 'error';
      setText('sidekar-library-line', 'Fichier trop volumineux (32 Mo au plus).');
      return 0;
    }
    return importLibrary(file.name, decode(await file.arrayBuffer()));
  }

  // ---- Status events -------------------------------------------------------------------

  function showStatus(detail) {
    const status = typeof detail.status === 'string' ? detail.status : '';
    const node = el('sidekar-status');
    node.textContent = STATUS_LABELS[status] || status || 'Statut inconnu';
    node.dataset.status = status;
    const track = typeof detail.trackId === 'string' ? state.byId.get(detail.trackId) : null;
    setText('sidekar-track-title', track ? track.title
      : (typeof detail.trackId === 'string' ? detail.trackId : ''));
    setText('sidekar-track-artist', track ? ` — ${track.artist}` : '');
    // "Platine 2 · suivi automatique": each part only when known, never a bare separator.
    const deck = Number.isInteger(detail.deck) ? `Platine ${detail.deck}` : '';
    setText('sidekar-deck', deck);
    const kind = detail.followsPlaying === true && detail.followKind === 'manual'
      ? 'suivi automatique' : FOLLOW_LABELS[detail.followKind];
    const follow = kind ? `${kind}${detail.audibleConfirmed === true ? ' · confirmée' : ''}` : '';
    setText('sidekar-follow', !follow ? ''
      : deck ? ` · ${follow}` : follow.charAt(0).toUpperCase() + follow.slice(1));
    setText('sidekar-note', typeof detail.note === 'string' ? detail.note : '');
    const at = Number.isFinite(detail.observedAt) ? new Date(detail.observedAt) : null;
    setText('sidekar-observed', at ? `Vu à ${at.toLocaleTimeString('fr-FR')}` : '');
  }

  // Reports go one after the other: the service takes the last one it received as what is
  // playing, so two in flight together could land in the wrong order.
  let reportQueue = Promise.resolve();
  const REPORT_DEADLINE_MS = 10000;

  function report(detail) {
    reportQueue = reportQueue.then(() => sendReport(detail));
  }

  async function sendReport(detail) {
    const payload = {};
    for (const key of DETAIL_KEYS) payload[key] = key in detail ? detail[key] : null;
    const track = typeof detail.trackId === 'string' ? state.byId.get(detail.trackId) : null;
    if (track) { payload.title = track.title; payload.artist = track.artist; }
    // A service that never answers must not hold back every later report.
    const abort = new AbortController();
    const deadline = setTimeout(() => abort.abort(), REPORT_DEADLINE_MS);
    try {
      const response = await fetch(servicePath('/api/live-sidekar-performance'), {
        method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(payload), signal: abort.signal,
      });
      // Read to the end: an answer left unread keeps its buffer (and a shared-memory
      // descriptor of the render process) until a garbage collection, one per report.
      await response.arrayBuffer().catch(() => null);
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      bump('reportsSent');
      setText('sidekar-report-line', 'Statut transmis à ZIX RAVERER.');
    } catch (error) {
      bump('reportsFailed');
      setText('sidekar-report-line', `Statut non transmis : ${error.message}`);
    } finally {
      clearTimeout(deadline);
    }
  }

  window.addEventListener('zix-bridge-status', (event) => {
    const detail = event.detail;
    if (!detail || typeof detail !== 'object') return;
    bump('statusCount');
    showStatus(detail);
    report(detail);
    const trackId = typeof detail.trackId === 'string' ? detail.trackId : null;
    if (paired && trackId !== state.lastTrackId) {
      state.lastTrackId = trackId;
      refreshSuggestions();
    }
  });

  // ---- Event services (paired page only) -----------------------------------------------

  async function getJson(path) {
    const response = await fetch(servicePath(path), { cache: 'no-store' });
    const answer = await response.json().catch(() => ({}));
    if (!response.ok) {
      const error = new Error(answer.error || `HTTP ${response.status}`);
      error.status = response.status;
      throw error;
    }
    return answer;
  }

  async function refreshSuggestions() {
    try {
      const answer = await getJson('/api/live-sidekar-ai');
      const list = Array.isArray(answer.suggestions) ? answer.suggestions : [];
      el('sidekar-suggestions').replaceChildren(...list.map((s) => {
        const item = document.createElement('li');
        item.textContent = `${clean(s.title)} — ${clean(s.artist)} · ${clean(s.reason)}`;
        return item;
      }));
      body.dataset.suggestions = String(list.length);
    } catch (error) {
      body.dataset.suggestions = 'error';
    }
  }

  async function announce(text) {
    try {
      const response = await fetch(servicePath('/api/live-sidekar-actions'), {
        method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ type: 'announce', text }),
      });
      const answer = await response.json().catch(() => ({}));
      if (!response.ok) throw new Error(answer.error || `HTTP ${response.status}`);
      setText('sidekar-announce-line', 'Annonce affichée sur la page invités.');
      el('sidekar-announce-text').value = '';
    } catch (error) {
      setText('sidekar-announce-line', `Annonce non envoyée : ${error.message}`);
    }
  }

  async function loadEventCatalog() {
    setText('sidekar-catalog-line', 'Chargement du catalogue de l’événement…');
    try {
      const answer = await getJson('/api/live-sidekar-library');
      const { tracks } = tracksFrom(Array.isArray(answer.tracks) ? answer.tracks : []);
      useCatalog(tracks, String(answer.catalogKey || catalogKeyOf('lib', tracks)));
      el('sidekar-assistant').hidden = false;
      refreshSuggestions();
    } catch (error) {
      body.dataset.catalogState = error.status === 401 ? 'denied' : 'error';
      setText('sidekar-catalog-line', error.status === 401
        ? 'Accès refusé : ouvrez cette page depuis le Zadoze associé à l’événement.'
        : `Catalogue indisponible : ${error.message}`);
    }
  }

  // ---- Start ---------------------------------------------------------------------------

  el('sidekar-library-file').addEventListener('change', (event) => {
    const file = event.target.files && event.target.files[0];
    if (file) importFile(file);
  });
  el('sidekar-resend').addEventListener('click', () => postCatalog());
  el('sidekar-announce-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const text = clean(el('sidekar-announce-text').value);
    if (text) announce(text);
  });

  // Entry points for tests and scripted runs (no file dialog needed).
  window.zixSidekarPreview = Object.freeze({
    importLibrary,
    postCatalog,
    catalog: () => state.tracks.map((track) => ({ ...track })),
    catalogKey: () => state.catalogKey,
  });

  setText('sidekar-mode-line', paired
    ? `Événement associé · ${eventId}`
    : 'Démonstration publique · sans accès à un événement');
  if (paired) {
    loadEventCatalog();
  } else {
    let demo = null;
    try {
      demo = JSON.parse(el('sidekar-demo-catalog').textContent);
    } catch (error) {
      demo = null;
    }
    const { tracks } = tracksFrom(demo && Array.isArray(demo.tracks) ? demo.tracks : []);
    useCatalog(tracks, demo && demo.catalogKey ? String(demo.catalogKey) : catalogKeyOf('demo', tracks));
  }
})();
