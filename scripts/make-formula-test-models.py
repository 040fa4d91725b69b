#!/usr/bin/python3
"""Writes the small ONNX models that the formula tests run through the real ONNX Runtime.

Usage: make-formula-test-models.py OUTPUT_DIR
Needs Debian's python3-onnx (and numpy). Like the formula model, each takes one float image input
"x" (batch, channels, height, width) and returns token ids for the tokenizer the tests write:
0 <s>, 1 <pad>, 2 </s>, then 3 x, 4 ^, 5 {, 6 2, 7 }, 8 +, 9 y, 10 =, 11 1, 12 \\frac, 13 a,
14 b, 15 space, 16 full stop. The input only feeds a zero term, so every model gives the same ids
whatever the image.
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]

# <s> x^{2}+y^{2}=1. </s>, then tokens past the end that must not be decoded. The "1" comes as
# 2^32 + 11, which the runtime reads by its low 32 bits.
IDS = [0, 3, 4, 5, 6, 7, 8, 9, 4, 5, 6, 7, 10, (1 << 32) + 11, 16, 2, 3, 8, 3, 1]
# \frac{a}{b} as scores over 19 classes; the step for "a" ties with class 17.
LOGIT_STEPS = [0, 12, 5, 13, 7, 5, 14, 7, 2, 9]
CLASSES = 19


def save(directory, file_name, input_shape, nodes, output, initializers):
    graph = helper.make_graph(nodes, file_name,
                              [helper.make_tensor_value_info("x", TensorProto.FLOAT, input_shape)],
                              [output], initializers)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="lmscreen-tests")
    model.ir_version = 8
    onnx.save(model, os.path.join(directory, file_name))


def zero_term(cast_to):
    nodes = [helper.make_node("ReduceMean", ["x"], ["mean"], keepdims=0),
             helper.make_node("Mul", ["mean", "zero"], ["nothing"])]
    if cast_to is not None:
        nodes.append(helper.make_node("Cast", ["nothing"], ["nothing_cast"], to=cast_to))
    return nodes


def id_model(directory, file_name, input_shape, ids, element_type=TensorProto.INT64):
    dtype = np.int64 if element_type == TensorProto.INT64 else np.int32
    nodes = zero_term(element_type) + [helper.make_node("Add", ["ids", "nothing_cast"], ["fetch_name_0"])]
    save(directory, file_name, input_shape, nodes,
         helper.make_tensor_value_info("fetch_name_0", element_type, [1, len(ids)]),
         [numpy_helper.from_array(np.float32(0), "zero"),
          numpy_helper.from_array(np.array([ids], dtype=dtype), "ids")])


def logits_model(directory, file_name, input_shape):
    scores = np.full((1, len(LOGIT_STEPS), CLASSES), 0.1, dtype=np.float32)
    for step, best in enumerate(LOGIT_STEPS):
        scores[0, step, best] = 0.9
    scores[0, 3, 17] = 0.9  # ties with 13 ("a"): the lower index wins
    nodes = zero_term(None) + [helper.make_node("Add", ["scores", "nothing"], ["logits"])]
    save(directory, file_name, input_shape, nodes,
         helper.make_tensor_value_info("logits", TensorProto.FLOAT, [1, len(LOGIT_STEPS), CLASSES]),
         [numpy_helper.from_array(np.float32(0), "zero"), numpy_helper.from_array(scores, "scores")])


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    id_model(directory, "formula_ids.onnx", ["batch", 3, 384, 384], IDS)
    id_model(directory, "formula_ids_int32.onnx", [1, 3, 384, 384], [i & 0xffffffff for i in IDS],
             TensorProto.INT32)
    logits_model(directory, "formula_logits.onnx", ["batch", 3, "height", "width"])
    # A decoder that never reached its end token.
    id_model(directory, "formula_runaway.onnx", [1, 3, 384, 384], [3] * 1000)
    id_model(directory, "formula_999.onnx", [1, 3, 384, 384], [3] * 999)
    # Only for reading the image size from the input's shape.
    id_model(directory, "formula_grey_480x640.onnx", [1, 1, 480, 640], IDS)
    id_model(directory, "formula_channels_last.onnx", [1, 384, 384, 3], IDS)


if __name__ == "__main__":
    main()
