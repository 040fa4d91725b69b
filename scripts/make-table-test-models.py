#!/usr/bin/python3
"""Writes a small stand-in for the table-structure model, run by the table tests through the real
ONNX Runtime.

Usage: make-table-test-models.py OUTPUT_DIR
Needs Debian's python3-onnx (and numpy). Like the real model it takes one float input "x" of shape
1 x 3 x 488 x 488 and answers with the cell boxes (1 x T x 8, four corner points in pixels of the
488 input) and the structure scores (1 x T x V), under the exported model's output names. The
answer is fixed: a table of 2 rows and 3 columns on a 600 x 200 image, whose first cell spans two
columns. The token indices follow the dictionary that tst_TableEngine writes.

A second model gives the same answer in another form: an image input and a shape input of four
values, found by their ranks, and outputs with plain names, the structure scores first.
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

INPUT = 488
IMAGE_WIDTH, IMAGE_HEIGHT = 600, 200

# The dictionary of the test, after "sos" is put in front and "eos" at the end.
VOCABULARY = ["sos", "<thead>", "</thead>", "<tbody>", "</tbody>", "<tr>", "</tr>", "<td></td>", "<td", ">",
              "</td>", ' colspan="2"', ' rowspan="2"', "eos"]

# Token, and the cell's box in image pixels (left, top, right, bottom) for the steps that open a cell.
STEPS = [
    ("sos", None),
    ("<thead>", None),
    ("<tr>", None),
    ("<td", (0, 0, 400, 100)),
    (' colspan="2"', None),
    (">", None),
    ("</td>", None),
    ("<td></td>", (400, 0, 600, 100)),
    ("</tr>", None),
    ("</thead>", None),
    ("<tbody>", None),
    ("<tr>", None),
    ("<td></td>", (0, 100, 200, 200)),
    ("<td></td>", (200, 100, 400, 200)),
    ("<td></td>", (400, 100, 600, 200)),
    ("</tr>", None),
    ("</tbody>", None),
    ("eos", None),
    # Past the end: never read.
    ("<tr>", None),
    ("<td></td>", (0, 0, 600, 200)),
]


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    steps = len(STEPS)
    scores = np.full((1, steps, len(VOCABULARY)), 0.01, dtype=np.float32)
    boxes = np.zeros((1, steps, 8), dtype=np.float32)
    scale = INPUT / max(IMAGE_WIDTH, IMAGE_HEIGHT)
    for step, (token, box) in enumerate(STEPS):
        scores[0, step, VOCABULARY.index(token)] = 0.9
        if box:
            left, top, right, bottom = (value * scale for value in box)
            boxes[0, step] = [left, top, right, top, right, bottom, left, bottom]

    def save(file_name, inputs, nodes, outputs):
        graph = helper.make_graph(
            nodes, "table_structure", inputs, outputs,
            [numpy_helper.from_array(np.float32(0), "zero"), numpy_helper.from_array(boxes, "boxes"),
             numpy_helper.from_array(scores, "scores")])
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)],
                                  producer_name="lmscreen-tests")
        model.ir_version = 8
        onnx.save(model, os.path.join(directory, file_name))

    def image_input(name):
        return helper.make_tensor_value_info(name, TensorProto.FLOAT, ["N", 3, INPUT, INPUT])

    def output(name, values):
        return helper.make_tensor_value_info(name, TensorProto.FLOAT, list(values.shape))

    # The inputs only feed a zero term, so that the graph uses them.
    loc_name = "save_infer_model/scale_0.tmp_0"
    structure_name = "save_infer_model/scale_1.tmp_0"
    save("grid_2x3_structure.onnx", [image_input("x")],
         [helper.make_node("ReduceMean", ["x"], ["mean"], keepdims=0),
          helper.make_node("Mul", ["mean", "zero"], ["nothing"]),
          helper.make_node("Add", ["boxes", "nothing"], [loc_name]),
          helper.make_node("Add", ["scores", "nothing"], [structure_name])],
         [output(loc_name, boxes), output(structure_name, scores)])

    save("grid_2x3_shape_input_swapped.onnx",
         [image_input("image"), helper.make_tensor_value_info("im_shape", TensorProto.FLOAT, [4])],
         [helper.make_node("ReduceMean", ["image"], ["mean"], keepdims=0),
          helper.make_node("ReduceSum", ["im_shape"], ["shape_sum"], keepdims=0),
          helper.make_node("Add", ["mean", "shape_sum"], ["both"]),
          helper.make_node("Mul", ["both", "zero"], ["nothing"]),
          helper.make_node("Add", ["scores", "nothing"], ["structure"]),
          helper.make_node("Add", ["boxes", "nothing"], ["cell_boxes"])],
         [output("structure", scores), output("cell_boxes", boxes)])

    # The same answer in other element types than float, which must never be read as floats.
    for name, element_type in (("float16", TensorProto.FLOAT16), ("int8", TensorProto.INT8)):
        save("grid_2x3_%s.onnx" % name, [image_input("x")],
             [helper.make_node("ReduceMean", ["x"], ["mean"], keepdims=0),
              helper.make_node("Mul", ["mean", "zero"], ["nothing"]),
              helper.make_node("Add", ["boxes", "nothing"], ["float_boxes"]),
              helper.make_node("Add", ["scores", "nothing"], ["float_scores"]),
              helper.make_node("Cast", ["float_boxes"], [loc_name], to=element_type),
              helper.make_node("Cast", ["float_scores"], [structure_name], to=element_type)],
             [helper.make_tensor_value_info(loc_name, element_type, list(boxes.shape)),
              helper.make_tensor_value_info(structure_name, element_type, list(scores.shape))])


if __name__ == "__main__":
    main()
