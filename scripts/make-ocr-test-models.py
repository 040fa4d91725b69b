#!/usr/bin/python3
"""Writes the small ONNX models that the OCR tests run through the real ONNX Runtime.

Usage: make-ocr-test-models.py OUTPUT_DIR
Needs Debian's python3-onnx (and numpy). Every model takes one float input "x" of shape
1 x 3 x H x W, as the OCR models do.
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]


def image_input(name="x", height="H"):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, [1, 3, height, "W"])


def save(directory, file_name, nodes, inputs, outputs, initializers=(), metadata=None):
    graph = helper.make_graph(nodes, file_name, inputs, outputs, list(initializers))
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="lmscreen-tests")
    model.ir_version = 8
    for key, value in (metadata or {}).items():
        entry = model.metadata_props.add()
        entry.key = key
        entry.value = value
    onnx.save(model, os.path.join(directory, file_name))


def constant(name, array):
    return numpy_helper.from_array(np.asarray(array), name)


def logits_for(best_per_step, classes):
    """1 x steps x classes scores whose best class per step is the given one."""
    values = np.full((1, len(best_per_step), classes), 0.1, dtype=np.float32)
    for step, best in enumerate(best_per_step):
        values[0, step, best] = 0.9
    return values


def recognizer(directory, file_name, metadata):
    # Always reads blank, A, A, blank, A; the input only feeds a zero term so the graph uses it.
    nodes = [
        helper.make_node("ReduceMean", ["x"], ["mean"], keepdims=0),
        helper.make_node("Mul", ["mean", "zero"], ["nothing"]),
        helper.make_node("Add", ["logits", "nothing"], ["y"]),
    ]
    save(directory, file_name, nodes, [image_input(height=48)],
         [helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, 5, 4])],
         [constant("zero", np.float32(0)), constant("logits", logits_for([0, 1, 1, 0, 1], 4))],
         metadata)


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    out = helper.make_tensor_value_info("y", TensorProto.FLOAT, None)

    # y = 2x, with a dictionary in its metadata: the binding test calls every slot on it.
    save(directory, "scaled.onnx", [helper.make_node("Mul", ["x", "two"], ["y"])], [image_input()], [out],
         [constant("two", np.float32(2))], {"character": "ab", "character_dict": ""})

    # Its output has no elements.
    save(directory, "empty_output.onnx",
         [helper.make_node("Slice", ["x", "zero", "zero", "zero"], ["y"])], [image_input()], [out],
         [constant("zero", np.array([0], dtype=np.int64))])

    # Its input has no name.
    save(directory, "unnamed_input.onnx", [helper.make_node("Mul", ["", "two"], ["y"])],
         [image_input(name="")], [out], [constant("two", np.float32(2))])

    # Detection: dark pixels (normalised far below zero) become text probability near 1.
    save(directory, "dark_text_det.onnx",
         [helper.make_node("ReduceMean", ["x"], ["mean"], axes=[1], keepdims=1),
          helper.make_node("Mul", ["mean", "gain"], ["scaled"]),
          helper.make_node("Sigmoid", ["scaled"], ["y"])],
         [image_input()], [out], [constant("gain", np.float32(-4))])

    recognizer(directory, "constant_rec_plain.onnx", None)
    recognizer(directory, "constant_rec_meta.onnx", {"character": "", "character_dict": "A\nB\n "})

    # Outputs of other element types than float, which must never be read as floats.
    for name, element_type in (("float16", TensorProto.FLOAT16), ("int8", TensorProto.INT8)):
        save(directory, name + "_output.onnx",
             [helper.make_node("Mul", ["x", "two"], ["doubled"]),
              helper.make_node("Cast", ["doubled"], ["y"], to=element_type)],
             [image_input()], [helper.make_tensor_value_info("y", element_type, None)],
             [constant("two", np.float32(2))])

    # The detection stand-in answering in half precision, and the recognition stand-in in bytes.
    save(directory, "float16_det.onnx",
         [helper.make_node("ReduceMean", ["x"], ["mean"], axes=[1], keepdims=1),
          helper.make_node("Mul", ["mean", "gain"], ["scaled"]),
          helper.make_node("Sigmoid", ["scaled"], ["probability"]),
          helper.make_node("Cast", ["probability"], ["y"], to=TensorProto.FLOAT16)],
         [image_input()], [helper.make_tensor_value_info("y", TensorProto.FLOAT16, None)],
         [constant("gain", np.float32(-4))])
    save(directory, "int8_rec.onnx",
         [helper.make_node("ReduceMean", ["x"], ["mean"], keepdims=0),
          helper.make_node("Mul", ["mean", "zero"], ["nothing"]),
          helper.make_node("Add", ["logits", "nothing"], ["scores"]),
          helper.make_node("Mul", ["scores", "hundred"], ["scaled"]),
          helper.make_node("Cast", ["scaled"], ["y"], to=TensorProto.INT8)],
         [image_input(height=48)], [helper.make_tensor_value_info("y", TensorProto.INT8, [1, 5, 4])],
         [constant("zero", np.float32(0)), constant("hundred", np.float32(100)),
          constant("logits", logits_for([0, 1, 1, 0, 1], 4))],
         {"character_dict": "A\nB\n "})


if __name__ == "__main__":
    main()
