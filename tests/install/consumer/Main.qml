import QtQml
import JsonRpc
import Shapes

QtObject {
    readonly property int darkBlue: Shapes.Colour.DarkBlue
    property JsonRpcClient client: JsonRpcClient { }
    property Shapes shapes: Shapes { client: client; name: "shapes" }
}
