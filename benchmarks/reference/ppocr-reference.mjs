// The standard PP-OCRv4 text pipeline (detection, DB post-processing, perspective crop, batched
// recognition, greedy CTC), run by onnxruntime-node: the reference the OCR benchmarks measure the
// engine beside. Not part of the program. It follows PaddleOCR's inference defaults: detection at
// the picture's own resolution (shortest side at least 64, longest at most 4000, sides multiples
// of 32), threshold 0.3, box score 0.6 (mean inside the box), unclip ratio 1.5, minimum box side
// 3; boxes sorted top to bottom and, within 10 px, left to right; crops read at height 48 in
// batches of 6 sorted by aspect, each padded to the batch's widest (at least 320); lines scoring
// below 0.5 dropped. Crops are sampled bilinearly (PaddleOCR warps with cubic interpolation).
//
// Setup (once):  mkdir -p ~/.cache/lmscreen/bench-reference && cd ~/.cache/lmscreen/bench-reference &&
//                npm install --ignore-scripts onnxruntime-node@1.20.1
// Usage: NODE_PATH=~/.cache/lmscreen/bench-reference/node_modules node ppocr-reference.mjs \
//            MODELS_DIR THREADS picture.bgr...
// A picture file is a 16-byte header (ASCII "BGR8", then width and height as little-endian 32-bit
// integers, then 4 bytes of zero) followed by rows of blue, green, red bytes. Prints one JSON
// object per picture: {"file", "ms", "lines": [{"text", "box": [x, y, w, h], "score"}]}.

import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const require = createRequire(import.meta.url);
const ort = require('onnxruntime-node');

const [modelsDir, threadArg, ...files] = process.argv.slice(2);
const threads = Number(threadArg) || 0;
const options = { intraOpNumThreads: threads, interOpNumThreads: 1, executionMode: 'sequential',
                  graphOptimizationLevel: 'all' };
const det = await ort.InferenceSession.create(path.join(modelsDir, 'PP-OCRv6_det_small.onnx'), options);
const rec = await ort.InferenceSession.create(path.join(modelsDir, 'PP-OCRv6_rec_small.onnx'), options);
const dictionary = fs.readFileSync(path.join(modelsDir, 'ppocrv6_small_dict.txt'), 'utf8').split('\n')
    .map((l) => l.replace(/\r/g, '')).filter((l) => l.length > 0);

function readPicture(file) {
  const data = fs.readFileSync(file);
  const width = data.readInt32LE(4);
  const height = data.readInt32LE(8);
  return { width, height, channels: 3, pixels: data.subarray(16) };
}

// Bilinear sample of channel c at (x, y), edges repeated.
function sample(img, x, y, c) {
  const x0 = Math.max(0, Math.min(img.width - 1, Math.floor(x)));
  const y0 = Math.max(0, Math.min(img.height - 1, Math.floor(y)));
  const x1 = Math.min(img.width - 1, x0 + 1);
  const y1 = Math.min(img.height - 1, y0 + 1);
  const fx = Math.max(0, Math.min(1, x - x0));
  const fy = Math.max(0, Math.min(1, y - y0));
  const p = img.pixels;
  const w = img.width;
  const a = p[(y0 * w + x0) * 3 + c], b = p[(y0 * w + x1) * 3 + c];
  const d = p[(y1 * w + x0) * 3 + c], e = p[(y1 * w + x1) * 3 + c];
  return (a * (1 - fx) + b * fx) * (1 - fy) + (d * (1 - fx) + e * fx) * fy;
}

// cv2.resize(INTER_LINEAR) sampling: pixel centres aligned; planar output, normalised.
function resizeToTensor(img, width, height, target, offset, rowStride, normalise) {
  const sx = img.width / width;
  const sy = img.height / height;
  const plane = height * rowStride;
  const x0s = new Int32Array(width), x1s = new Int32Array(width), fxs = new Float32Array(width);
  for (let x = 0; x < width; ++x) {
    const srcX = Math.max(0, (x + 0.5) * sx - 0.5);
    const x0 = Math.min(img.width - 1, Math.floor(srcX));
    x0s[x] = x0; x1s[x] = Math.min(img.width - 1, x0 + 1); fxs[x] = Math.min(1, srcX - x0);
  }
  const p = img.pixels, w = img.width;
  for (let y = 0; y < height; ++y) {
    const srcY = Math.max(0, (y + 0.5) * sy - 0.5);
    const y0 = Math.min(img.height - 1, Math.floor(srcY));
    const y1 = Math.min(img.height - 1, y0 + 1);
    const fy = Math.min(1, srcY - y0);
    const r0 = y0 * w * 3, r1 = y1 * w * 3;
    for (let c = 0; c < 3; ++c) {
      const out = offset + c * plane + y * rowStride;
      for (let x = 0; x < width; ++x) {
        const a = r0 + x0s[x] * 3 + c, b = r0 + x1s[x] * 3 + c, d = r1 + x0s[x] * 3 + c, e = r1 + x1s[x] * 3 + c;
        const fx = fxs[x];
        const v = (p[a] * (1 - fx) + p[b] * fx) * (1 - fy) + (p[d] * (1 - fx) + p[e] * fx) * fy;
        target[out + x] = normalise(v, c);
      }
    }
  }
}

function convexHull(points) {
  points.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const cross = (o, a, b) => (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  const lower = [];
  for (const p of points) {
    while (lower.length >= 2 && cross(lower[lower.length - 2], lower[lower.length - 1], p) <= 0) lower.pop();
    lower.push(p);
  }
  const upper = [];
  for (let i = points.length - 1; i >= 0; --i) {
    const p = points[i];
    while (upper.length >= 2 && cross(upper[upper.length - 2], upper[upper.length - 1], p) <= 0) upper.pop();
    upper.push(p);
  }
  upper.pop();
  lower.pop();
  return lower.concat(upper);
}

// Minimum-area rectangle of a point set (rotating over the hull's edges), as centre, axes, sizes.
function minAreaRect(points) {
  const hull = convexHull(points);
  let best = null;
  for (let i = 0; i < hull.length; ++i) {
    const p = hull[i], q = hull[(i + 1) % hull.length];
    let ux = q[0] - p[0], uy = q[1] - p[1];
    const len = Math.hypot(ux, uy);
    if (len === 0) continue;
    ux /= len; uy /= len;
    let minU = Infinity, maxU = -Infinity, minV = Infinity, maxV = -Infinity;
    for (const h of hull) {
      const u = h[0] * ux + h[1] * uy, v = -h[0] * uy + h[1] * ux;
      minU = Math.min(minU, u); maxU = Math.max(maxU, u); minV = Math.min(minV, v); maxV = Math.max(maxV, v);
    }
    const area = (maxU - minU) * (maxV - minV);
    if (!best || area < best.area) best = { area, ux, uy, minU, maxU, minV, maxV };
  }
  if (!best) {
    const [x, y] = hull[0] || points[0];
    best = { area: 0, ux: 1, uy: 0, minU: x, maxU: x, minV: y, maxV: y };
  }
  return best;
}

function rectCorners(r, grow) {
  const { ux, uy } = r;
  const minU = r.minU - grow, maxU = r.maxU + grow, minV = r.minV - grow, maxV = r.maxV + grow;
  const at = (u, v) => [u * ux - v * uy, u * uy + v * ux];
  return [at(minU, minV), at(maxU, minV), at(maxU, maxV), at(minU, maxV)];
}

// Corners as top-left, top-right, bottom-right, bottom-left.
function orderCorners(pts) {
  const byX = [...pts].sort((a, b) => a[0] - b[0]);
  const [l0, l1] = byX[0][1] <= byX[1][1] ? [byX[0], byX[1]] : [byX[1], byX[0]];
  const [r0, r1] = byX[2][1] <= byX[3][1] ? [byX[2], byX[3]] : [byX[3], byX[2]];
  return [l0, r0, r1, l1];
}

function detect(img) {
  let ratio = 1;
  if (Math.min(img.width, img.height) < 64) ratio = 64 / Math.min(img.width, img.height);
  if (Math.max(img.width, img.height) * ratio > 4000) ratio = 4000 / Math.max(img.width, img.height);
  const w = Math.max(32, Math.round(img.width * ratio / 32) * 32);
  const h = Math.max(32, Math.round(img.height * ratio / 32) * 32);
  const input = new Float32Array(3 * w * h);
  const mean = [0.485, 0.456, 0.406], std = [0.229, 0.224, 0.225];
  resizeToTensor(img, w, h, input, 0, w, (v, c) => (v / 255 - mean[c]) / std[c]);
  return { input, w, h };
}

async function runDetection(img) {
  const { input, w, h } = detect(img);
  const out = await det.run({ [det.inputNames[0]]: new ort.Tensor('float32', input, [1, 3, h, w]) });
  const map = out[det.outputNames[0]].data;
  const mask = new Uint8Array(w * h);
  for (let i = 0; i < w * h; ++i) mask[i] = map[i] > 0.3 ? 1 : 0;
  // Connected regions of the mask (8-neighbourhood), as contours would outline them.
  const label = new Int32Array(w * h);
  const boxes = [];
  const stack = [];
  let next = 0;
  for (let start = 0; start < w * h; ++start) {
    if (!mask[start] || label[start]) continue;
    ++next;
    // The region's extent per row: its outline's points for the hull.
    const rowMin = new Map(), rowMax = new Map();
    label[start] = next;
    stack.push(start);
    while (stack.length) {
      const i = stack.pop();
      const x = i % w, y = (i - x) / w;
      if (!rowMin.has(y) || x < rowMin.get(y)) rowMin.set(y, x);
      if (!rowMax.has(y) || x > rowMax.get(y)) rowMax.set(y, x);
      for (let dy = -1; dy <= 1; ++dy) for (let dx = -1; dx <= 1; ++dx) {
        const nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const j = ny * w + nx;
        if (mask[j] && !label[j]) { label[j] = next; stack.push(j); }
      }
    }
    if (boxes.length >= 1000) continue;
    const points = [];
    for (const [y, x0] of rowMin) {
      const x1 = rowMax.get(y) + 1;
      points.push([x0, y], [x1, y], [x0, y + 1], [x1, y + 1]);
    }
    const r = minAreaRect(points);
    // Outline of the pixels: the rectangle spans pixel edges; contours run through pixel centres.
    const inner = { ...r, maxU: r.maxU - 1, maxV: r.maxV - 1 };
    const sw = inner.maxU - inner.minU, sh = inner.maxV - inner.minV;
    if (Math.min(sw, sh) < 3) continue;
    // Box score: mean probability over the box's pixels.
    const corners = rectCorners(inner, 0);
    const xs = corners.map((p) => p[0]), ys = corners.map((p) => p[1]);
    const x0 = Math.max(0, Math.floor(Math.min(...xs))), x1 = Math.min(w - 1, Math.ceil(Math.max(...xs)));
    const y0 = Math.max(0, Math.floor(Math.min(...ys))), y1 = Math.min(h - 1, Math.ceil(Math.max(...ys)));
    let sum = 0, n = 0;
    for (let y = y0; y <= y1; ++y) for (let x = x0; x <= x1; ++x) {
      const u = x * inner.ux + y * inner.uy, v = -x * inner.uy + y * inner.ux;
      if (u >= inner.minU - 0.5 && u <= inner.maxU + 0.5 && v >= inner.minV - 0.5 && v <= inner.maxV + 0.5) {
        sum += map[y * w + x]; ++n;
      }
    }
    if (!n || sum / n < 0.6) continue;
    const distance = (sw * sh) * 1.5 / (2 * (sw + sh));
    if (Math.min(sw, sh) + 2 * distance < 5) continue;
    const sx = img.width / w, sy = img.height / h;
    const grown = rectCorners(inner, distance).map(([x, y]) => [
      Math.max(0, Math.min(img.width, Math.round(x * sx))), Math.max(0, Math.min(img.height, Math.round(y * sy)))]);
    const ordered = orderCorners(grown);
    const bw = Math.hypot(ordered[1][0] - ordered[0][0], ordered[1][1] - ordered[0][1]);
    const bh = Math.hypot(ordered[3][0] - ordered[0][0], ordered[3][1] - ordered[0][1]);
    if (bw <= 3 || bh <= 3) continue;
    boxes.push(ordered);
  }
  // Top to bottom; within 10 px, left to right.
  boxes.sort((a, b) => a[0][1] - b[0][1] || a[0][0] - b[0][0]);
  for (let i = 0; i < boxes.length - 1; ++i) {
    for (let j = i; j >= 0; --j) {
      if (Math.abs(boxes[j + 1][0][1] - boxes[j][0][1]) < 10 && boxes[j + 1][0][0] < boxes[j][0][0]) {
        [boxes[j], boxes[j + 1]] = [boxes[j + 1], boxes[j]];
      } else break;
    }
  }
  return boxes;
}

function crop(img, quad) {
  const width = Math.round(Math.max(Math.hypot(quad[1][0] - quad[0][0], quad[1][1] - quad[0][1]),
                                    Math.hypot(quad[2][0] - quad[3][0], quad[2][1] - quad[3][1])));
  const height = Math.round(Math.max(Math.hypot(quad[3][0] - quad[0][0], quad[3][1] - quad[0][1]),
                                     Math.hypot(quad[2][0] - quad[1][0], quad[2][1] - quad[1][1])));
  const out = { width: Math.max(1, width), height: Math.max(1, height), channels: 3 };
  out.pixels = new Float32Array(out.width * out.height * 3);
  // The quad is a rectangle: an affine map from the crop to the picture.
  const ax = (quad[1][0] - quad[0][0]) / out.width, ay = (quad[1][1] - quad[0][1]) / out.width;
  const bx = (quad[3][0] - quad[0][0]) / out.height, by = (quad[3][1] - quad[0][1]) / out.height;
  for (let y = 0; y < out.height; ++y) for (let x = 0; x < out.width; ++x) {
    const px = quad[0][0] + (x + 0.5) * ax + (y + 0.5) * bx - 0.5;
    const py = quad[0][1] + (x + 0.5) * ay + (y + 0.5) * by - 0.5;
    for (let c = 0; c < 3; ++c) out.pixels[(y * out.width + x) * 3 + c] = sample(img, px, py, c);
  }
  if (out.height / out.width >= 1.5) {
    // Turned a quarter to the left, as np.rot90 does.
    const turned = { width: out.height, height: out.width, channels: 3, pixels: new Float32Array(out.pixels.length) };
    for (let y = 0; y < out.height; ++y) for (let x = 0; x < out.width; ++x)
      for (let c = 0; c < 3; ++c)
        turned.pixels[((out.width - 1 - x) * turned.width + y) * 3 + c] = out.pixels[(y * out.width + x) * 3 + c];
    return turned;
  }
  return out;
}

async function recognise(crops) {
  const texts = new Array(crops.length);
  const order = crops.map((c, i) => i).sort((a, b) => crops[a].width / crops[a].height - crops[b].width / crops[b].height);
  for (let first = 0; first < order.length; first += 6) {
    const batch = order.slice(first, first + 6);
    let maxRatio = 320 / 48;
    for (const i of batch) maxRatio = Math.max(maxRatio, crops[i].width / crops[i].height);
    const width = Math.ceil(48 * maxRatio);
    const input = new Float32Array(batch.length * 3 * 48 * width);
    batch.forEach((i, k) => {
      const c = crops[i];
      const w = Math.min(width, Math.ceil(48 * c.width / c.height));
      resizeToTensor(c, w, 48, input, k * 3 * 48 * width, width, (v) => (v / 255 - 0.5) / 0.5);
    });
    const out = await rec.run({ [rec.inputNames[0]]: new ort.Tensor('float32', input, [batch.length, 3, 48, width]) });
    const logits = out[rec.outputNames[0]];
    const [, steps, classes] = logits.dims;
    batch.forEach((i, k) => {
      let text = '', sum = 0, count = 0, previous = -1;
      for (let t = 0; t < steps; ++t) {
        const row = k * steps * classes + t * classes;
        let best = 0, score = logits.data[row];
        for (let j = 1; j < classes; ++j) if (logits.data[row + j] > score) { score = logits.data[row + j]; best = j; }
        if (best !== 0 && best !== previous) {
          text += best - 1 < dictionary.length ? dictionary[best - 1] : ' ';
          sum += score; ++count;
        }
        previous = best;
      }
      texts[i] = { text, score: count ? sum / count : 0 };
    });
  }
  return texts;
}

for (const file of files) {
  const img = readPicture(file);
  const started = process.hrtime.bigint();
  const boxes = await runDetection(img);
  const crops = boxes.map((q) => crop(img, q));
  const texts = await recognise(crops);
  const lines = [];
  boxes.forEach((q, i) => {
    if (texts[i].score < 0.5 || !texts[i].text.trim()) return;
    const xs = q.map((p) => p[0]), ys = q.map((p) => p[1]);
    const x = Math.min(...xs), y = Math.min(...ys);
    lines.push({ text: texts[i].text.trim(), score: texts[i].score,
                 box: [x, y, Math.max(...xs) - x, Math.max(...ys) - y] });
  });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  process.stdout.write(JSON.stringify({ file, ms, lines }) + '\n');
}
